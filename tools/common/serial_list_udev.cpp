
/*
 * Reads the machine's serial devices out of udev and finds the stable link name of one of them.
 * SystemDeviceDatabase hands out a database whose Ttys walks every device of the tty subsystem,
 * copying each with its links and its chain of parents into plain records. ListSerialDevices
 * passes that database to SerialDevicesIn, which builds the entries. ByIdName stands apart and
 * works on the file system alone.
 */
#include <libudev.h>

#include <filesystem>

#include "common/serial_list.h"

namespace vorn::tools {

std::optional<std::string> ByIdName(const std::string& device, const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path target = fs::canonical(device, error);
  if (error) return std::nullopt;
  std::optional<std::string> found;
  // A missing folder sets error here, so the loop body never runs and the result is empty.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const fs::path leadsTo = fs::canonical(it->path(), error);
    if (error) {
      error.clear();  // a dangling link: its device went away
      continue;
    }
    std::string name = it->path().filename().string();
    // Directory order is unspecified, so keeping the smallest name makes the answer repeatable.
    if (leadsTo == target && (!found || name < *found)) found = std::move(name);
  }
  return found;
}

// The device database through libudev.
namespace {

// libudev returns null for a value a device lacks, and a std::string must not be built from null.
std::string Text(const char* value) {
  return value ? value : "";
}

DeviceRecord RecordOf(udev_device* device) {
  DeviceRecord record{Text(udev_device_get_devpath(device)),
                      Text(udev_device_get_sysname(device)),
                      Text(udev_device_get_subsystem(device)),
                      Text(udev_device_get_driver(device)),
                      {}};
  for (const char* name : kListedAttributes) {
    // An attribute the device lacks stays out of the map, which keeps it distinct from one that is
    // present but empty.
    if (const char* value = udev_device_get_sysattr_value(device, name)) {
      record.attributes[name] = value;
    }
  }
  return record;
}

TtyRecord TtyOf(udev_device* tty) {
  TtyRecord record{Text(udev_device_get_devnode(tty)), {}, RecordOf(tty), {}};
  udev_list_entry* link = nullptr;
  udev_list_entry_foreach(link, udev_device_get_devlinks_list_entry(tty)) {
    record.links.push_back(Text(udev_list_entry_get_name(link)));
  }
  // Parents belong to their child: they are not released on their own.
  for (udev_device* at = udev_device_get_parent(tty); at; at = udev_device_get_parent(at)) {
    record.parents.push_back(RecordOf(at));
  }
  return record;
}

class UdevDatabase final : public DeviceDatabase {
 public:
  std::vector<TtyRecord> Ttys() override {
    std::vector<TtyRecord> ttys;
    udev* context = udev_new();
    if (!context) return ttys;
    udev_enumerate* scan = udev_enumerate_new(context);
    if (scan && udev_enumerate_add_match_subsystem(scan, "tty") >= 0 &&
        udev_enumerate_scan_devices(scan) >= 0) {
      udev_list_entry* entry = nullptr;
      udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(scan)) {
        udev_device* tty = udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
        if (!tty) continue;  // gone since the scan
        // TtyOf copies all text into strings first, since the unref may free the device and its
        // parents.
        ttys.push_back(TtyOf(tty));
        udev_device_unref(tty);
      }
    }
    udev_enumerate_unref(scan);
    udev_unref(context);
    return ttys;
  }
};

}  // namespace

std::unique_ptr<DeviceDatabase> SystemDeviceDatabase() {
  return std::make_unique<UdevDatabase>();
}

std::vector<SerialDeviceEntry> ListSerialDevices() {
  return SerialDevicesIn(*SystemDeviceDatabase());
}

}  // namespace vorn::tools
