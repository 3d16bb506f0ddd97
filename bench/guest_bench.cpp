// guest_bench [--size KIB] [--reps N]: vorn-serve on the kernel's own serial drivers in the
// real-driver guest (tests/guest), against the bare responder on the same driver: for
// ftdi_sio, the 8250 and cdc_acm, the throughput and median turnaround that vorn-target
// measures at the line's far end, as ratios within one run (the hosts alternate), and the
// time from an unplug to vorn-serve's end, from the guest kernel's own log. QEMU moves
// these lines as fast as it can and does not pace them by their baud rate. Prints Markdown.
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qemu_guest.h"
#include "support/temp_dir.h"

namespace {

using namespace vorn;
using namespace std::chrono_literals;
using guesttest::GuestResult;
using guesttest::QemuGuest;
using testing_support::ChildProcess;

struct Driver {
  const char* name;
  const char* device;
  const char* pty;  // empty: the target is on the gadget's ttyGS0 in the guest
};
const Driver kDrivers[] = {{"ftdi_sio", "/dev/ttyUSB0", "ftdi1"},
                           {"8250", "/dev/ttyS1", "ttyS1"},
                           {"cdc_acm", "/dev/ttyACM0", ""}};

double Field(const std::string& json, const std::string& key) {
  const std::size_t at = json.find("\"" + key + "\":");
  return at == std::string::npos ? -1 : std::atof(json.c_str() + at + key.size() + 3);
}

struct Trial {
  double throughput = -1;
  double p50 = -1;
};

// One download: host (bare_responder or vorn-serve) in the guest on the driver's device,
// the target at its far end.
Trial Run(QemuGuest& guest, const std::string& dir, const Driver& d, const std::string& host) {
  const std::string hostLine =
      host == "bare" ? std::string(VORN_BENCH_BARE) + " " + d.device + " /x/file.bin"
                     : std::string(VORN_BENCH_SERVE) + " --device " + d.device + " /x/file.bin";
  std::string json;
  if (*d.pty == '\0') {
    const int target = guest.Begin(std::string(VORN_BENCH_TARGET) +
                                       " --device /dev/ttyGS0 --probe-until-answered --json "
                                       "--expect /x/file.bin",
                                   120s);
    guest.Run(hostLine, 120s);
    json = guest.Await(target).out;
  } else {
    ChildProcess target;
    target.Start({VORN_BENCH_TARGET, "--device", guest.Pty(d.pty), "--probe-until-answered",
                  "--json", "--expect", dir + "/file.bin"},
                 dir, dir + "/target.out", dir + "/target.err");
    guest.Run(hostLine, 120s);
    target.Wait(120s);
    json = testing_support::ReadText(dir + "/target.out");
  }
  if (json.find("\"ok\":true") == std::string::npos) {
    std::fprintf(stderr, "guest_bench: %s %s failed: %s\n", d.name, host.c_str(), json.c_str());
    return {};
  }
  return {Field(json, "throughput"), Field(json, "p50")};
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

// Milliseconds from the unplug to vorn-serve's end, in the guest kernel's clock.
double HangUpMs(QemuGuest& guest, const std::string& dir, const Driver& d) {
  ChildProcess target;
  if (*d.pty) {
    target.Start({VORN_BENCH_TARGET, "--device", guest.Pty(d.pty), "--probe-until-answered",
                  "--timeout", "3", "--expect", dir + "/big.bin"},
                 dir, dir + "/target.out", dir + "/target.err");
  } else {
    guest.Begin(std::string(VORN_BENCH_TARGET) +
                    " --device /dev/ttyGS0 --probe-until-answered --timeout 3 --expect /x/big.bin",
                30s);
  }
  const std::string file = "/x/big.bin";  // long enough to be under way at the unplug
  const int serve =
      guest.Begin(std::string(VORN_BENCH_SERVE) + " --device " + d.device + " " + file +
                      " & echo $! > /x/serve.pid; wait $!; echo vorn-serve " + "ended > /dev/kmsg",
                  60s);
  guest.Run(
      "while [ ! -s /x/serve.pid ]; do sleep 0.05; done; pid=$(cat /x/serve.pid); while "
      "[ \"$(sed -n 's/^wchar: //p' /proc/$pid/io)\" -lt 65536 ]; do sleep 0.02; done",
      60s);
  const std::string gadget =
      "for g in /sys/bus/usb/devices/*; do [ \"$(cat $g/product 2>/dev/null)\" = 'vorn gadget' ] "
      "&& echo ON > $g/authorized; done; true";
  auto authorize = [&](const char* on) {
    std::string s = gadget;
    s.replace(s.find("ON"), 2, on);
    return s;
  };
  guest.Run("echo vorn unplug > /dev/kmsg", 10s);
  if (*d.pty) {
    guest.UnplugAdapter("ftdi1");
  } else {
    guest.Run(authorize("0"), 10s);
  }
  guest.Await(serve);
  const std::string log = guest.Run("dmesg", 10s).out;
  if (*d.pty) {
    guest.PlugAdapter("ftdi1", "VORNFT01");
  } else {
    guest.Run(authorize("1"), 10s);
  }
  guest.WaitUntil(std::string("[ -e ") + d.device + " ]", 30s);
  target.Signal(SIGTERM);
  target.Wait(10s);
  double unplug = -1, ended = -1;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    double at = 0;
    if (std::sscanf(line.c_str(), "[%lf]", &at) != 1) continue;
    if (line.find("vorn unplug") != std::string::npos) unplug = at;
    if (line.find("vorn-serve ended") != std::string::npos) ended = at;
  }
  return unplug >= 0 && ended >= unplug ? (ended - unplug) * 1000 : -1;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t kib = 1024;
  int reps = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--size") kib = std::strtoul(argv[i + 1], nullptr, 10);
    if (option == "--reps") reps = std::atoi(argv[i + 1]);
  }
  testing_support::TempDir dir;
  QemuGuest guest;
  std::string error;
  if (!guest.Start(dir.Path().string(), error)) {
    std::fprintf(stderr, "guest_bench: %s\n", error.c_str());
    return 1;
  }
  guesttest::PatternFile(dir.File("file.bin"), kib * 1024);
  guesttest::PatternFile(dir.File("big.bin"), 16 * 1024 * 1024);
  std::printf(
      "| driver | host | MB/s | x bare | p50 us | x bare |\n|---|---|---:|---:|---:|---:|\n");
  std::map<std::string, double> hangUp;
  for (const Driver& d : kDrivers) {
    std::map<std::string, std::vector<double>> rate, p50;
    guest.WaitUntil(std::string("[ -e ") + d.device + " ]", 30s);
    for (int r = 0; r < reps; ++r) {
      for (const std::string host : {"bare", "serve"}) {
        const Trial t = Run(guest, dir.Path().string(), d, host);
        rate[host].push_back(t.throughput);
        p50[host].push_back(t.p50);
      }
    }
    const double bareRate = Median(rate["bare"]), bareP50 = Median(p50["bare"]);
    for (const std::string host : {"bare", "serve"}) {
      const double mr = Median(rate[host]), mp = Median(p50[host]);
      std::printf("| %s | %s | %.2f | %.2f | %.0f | %.2f |\n", d.name,
                  host == "bare" ? "bare responder" : "vorn-serve", mr / 1e6, mr / bareRate,
                  mp * 1e6, mp / bareP50);
    }
    std::fflush(stdout);
    if (*d.pty == '\0' || std::string(d.name) == "ftdi_sio")
      hangUp[d.name] = HangUpMs(guest, dir.Path().string(), d);
  }
  std::printf("\n| driver | unplug to vorn-serve's end, ms |\n|---|---:|\n");
  for (const auto& [name, ms] : hangUp) std::printf("| %s | %.0f |\n", name.c_str(), ms);
  std::printf("| 8250 | none arrives: a 16550 has no unplug, and with CLOCAL no carrier |\n");
  return 0;
}
