// The serial devices of this machine, as vorn-serve --list shows them.
#include "common/serial_list.h"

#include <algorithm>
#include <charconv>

#include "common/cli_text.h"

namespace vorn::tools {

namespace {

// The pointer looks into the record's own map, so it is good only while the record lives. Null
// means absent, which differs from present but empty.
const std::string* Attribute(const DeviceRecord& device, const std::string& name) {
  auto it = device.attributes.find(name);
  return it == device.attributes.end() ? nullptr : &it->second;
}

// The 8250 driver registers its legacy ports whether or not a UART is there; those say so
// with port type 0, or, on older kernels, hang from a platform device.
bool IsPlaceholder(const TtyRecord& tty) {
  // front() needs at least one parent: SerialDevicesIn drops ttys without any before it asks this.
  if (tty.parents.front().subsystem == "platform") return true;
  const std::string* type = Attribute(tty.tty, "type");
  return type && *type == "0";
}

// The driver the port is known by. For a USB adapter that is its interface's, the module's
// name (ch341, where the port's own driver is ch341-uart). Otherwise the nearest one: newer
// kernels put serial-base devices (drivers "port" and "ctrl") between the tty and the device
// that has the real driver.
std::string DriverOf(const TtyRecord& tty) {
  for (const DeviceRecord& parent : tty.parents) {
    if (parent.subsystem == "usb" && !parent.driver.empty() && parent.driver != "usb") {
      return parent.driver;
    }
  }
  // With parents' drivers "port", "ctrl", "serial" the third is returned. The search ends after
  // four parents, so a driver further up the tree is not taken for the port's.
  for (std::size_t up = 0; up < tty.parents.size() && up < 4; ++up) {
    const std::string& driver = tty.parents[up].driver;
    if (!driver.empty() && driver != "port" && driver != "ctrl") return driver;
  }
  return "";
}

// The nearest USB device above the tty: interfaces have no ids, and the root hub further
// up has its own.
const DeviceRecord* UsbDeviceOf(const TtyRecord& tty) {
  for (const DeviceRecord& parent : tty.parents) {
    if (parent.subsystem == "usb" && Attribute(parent, "idVendor")) return &parent;
  }
  return nullptr;
}

std::optional<int> LatencyTimerOf(const TtyRecord& tty) {
  for (const DeviceRecord& parent : tty.parents) {
    const std::string* text = Attribute(parent, "latency_timer");
    if (!text) continue;
    int ms = 0;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), ms);
    // The whole text must be the number: "16" gives 16, while "16x" or an empty text is passed
    // over and the search goes on upwards.
    if (error == std::errc() && end == text->data() + text->size()) return ms;
  }
  return std::nullopt;
}

std::vector<std::string> LinksUnder(const TtyRecord& tty, const std::string& folder) {
  std::vector<std::string> links;
  for (const std::string& link : tty.links) {
    // The folder ends in a slash, so only links inside it match.
    if (link.compare(0, folder.size(), folder) == 0) links.push_back(link);
  }
  std::sort(links.begin(), links.end());
  return links;
}

SerialDeviceEntry EntryOf(const TtyRecord& tty) {
  SerialDeviceEntry entry;
  entry.path = tty.devNode;
  entry.byId = LinksUnder(tty, "/dev/serial/by-id/");
  entry.byPath = LinksUnder(tty, "/dev/serial/by-path/");
  entry.driver = DriverOf(tty);
  // A port with no USB device above it keeps all five texts empty.
  if (const DeviceRecord* usb = UsbDeviceOf(tty)) {
    auto text = [usb](const char* name) {
      const std::string* value = Attribute(*usb, name);
      return value ? *value : std::string();
    };
    entry.vendorId = text("idVendor");
    entry.productId = text("idProduct");
    entry.manufacturer = text("manufacturer");
    entry.product = text("product");
    entry.serialNumber = text("serial");
  }
  entry.latencyTimerMs = LatencyTimerOf(tty);
  return entry;
}

std::string LatencyText(int ms) {
  std::string text = std::to_string(ms) + " ms";
  // At 1 ms or less there is nothing to advise; 16 gives "16 ms" and the explanation.
  if (ms <= 1) return text;
  return text + ": each request can wait that long in the adapter; vorn asks the driver for " +
         "1 ms while the port is open, and vorn's udev rule makes 1 ms the adapter's default";
}

void AddLine(std::string& text, const char* label, const std::string& value) {
  if (value.empty()) return;
  std::string padded = label;
  // The longest labels have 13 characters, so two spaces remain before the value; one over 15
  // would be cut.
  padded.resize(15, ' ');
  text += "  " + padded + value + '\n';
}

std::string JsonOrNull(const std::string& value) {
  return value.empty() ? "null" : JsonString(value);
}

std::string JsonList(const std::vector<std::string>& values) {
  std::string list = "[";
  for (const std::string& value : values) {
    // A size above 1 means an element follows the bracket, as JsonString gives at least two
    // quotes.
    if (list.size() > 1) list += ", ";
    list += JsonString(value);
  }
  return list + "]";
}

}  // namespace

std::vector<SerialDeviceEntry> SerialDevicesIn(DeviceDatabase& database) {
  std::vector<SerialDeviceEntry> devices;
  for (const TtyRecord& tty : database.Ttys()) {
    if (tty.parents.empty() || tty.devNode.empty()) continue;  // consoles, ptys
    if (IsPlaceholder(tty)) continue;
    devices.push_back(EntryOf(tty));
  }
  // Paths compare as plain text, so /dev/ttyUSB10 comes before /dev/ttyUSB2.
  std::sort(devices.begin(), devices.end(),
            [](const auto& a, const auto& b) { return a.path < b.path; });
  return devices;
}

std::string FormatSerialDevices(const std::vector<SerialDeviceEntry>& devices) {
  std::string text;
  for (const SerialDeviceEntry& d : devices) {
    text += d.path;
    if (!d.driver.empty()) text += "  " + d.driver;
    text += '\n';
    // The colon alone would make the value non-empty and get past AddLine's check, hence the test
    // here.
    if (!d.vendorId.empty()) AddLine(text, "usb id", d.vendorId + ":" + d.productId);
    AddLine(text, "maker", d.manufacturer);
    AddLine(text, "product", d.product);
    AddLine(text, "serial number", d.serialNumber);
    for (const std::string& link : d.byId) AddLine(text, "by-id", link);
    for (const std::string& link : d.byPath) AddLine(text, "by-path", link);
    // Tests for presence, not for zero: a timer of 0 still gets its line.
    if (d.latencyTimerMs) AddLine(text, "latency timer", LatencyText(*d.latencyTimerMs));
  }
  return text;
}

std::string FormatSerialDevicesJson(const std::vector<SerialDeviceEntry>& devices) {
  std::string json = "[";
  for (const SerialDeviceEntry& d : devices) {
    json += json.size() > 1 ? ",\n " : "\n ";
    json += "{\"path\": " + JsonString(d.path);
    json += ", \"by_id\": " + JsonList(d.byId);
    json += ", \"by_path\": " + JsonList(d.byPath);
    json += ", \"driver\": " + JsonOrNull(d.driver);
    json += ", \"vendor_id\": " + JsonOrNull(d.vendorId);
    json += ", \"product_id\": " + JsonOrNull(d.productId);
    json += ", \"manufacturer\": " + JsonOrNull(d.manufacturer);
    json += ", \"product\": " + JsonOrNull(d.product);
    json += ", \"serial\": " + JsonOrNull(d.serialNumber);
    json += ", \"latency_timer_ms\": " +
            (d.latencyTimerMs ? std::to_string(*d.latencyTimerMs) : std::string("null")) + "}";
  }
  // With no devices the result is "[]" on one line.
  return json + (devices.empty() ? "]\n" : "\n]\n");
}

}  // namespace vorn::tools
