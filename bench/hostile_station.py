#!/usr/bin/env python3
"""A station of healthy ports beside hostile neighbours, watched for growth.

bench/hostile_station.py BUILD_DIR [--seconds N] [--healthy N] [--noise N] [--tmp DIR]
                         [--wrap 'heaptrack -o FILE'] [--log-fifo [--stall-at S --stall-for S]]

Runs vorn-serve --station --log over HEALTHY simulated targets (vorn-target --boards,
checking every byte) and NOISE hostile ones on ptys of their own: floods of random bytes and
stray frames, a target that asks and never reads, hang-ups and re-plugs every second,
absurd requests. Every ten seconds it samples vorn-serve's RSS, open descriptors, threads and
CPU time; at the end it prints the samples, the downloads counted and whether every log line
is strict JSON. With --log-fifo the log is a named pipe that a reader copies to a file, and
stops reading for --stall-for seconds from --stall-at on: the boards go on meanwhile, and the
records lost are counted. The time from Ctrl-C to vorn-serve's exit is measured too. Run by
hand; never part of the tests.
"""
import argparse
import json
import os
import pty
import random
import shlex
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time


def proc_stat(pid):
    rss = threads = 0
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1])
            elif line.startswith("Threads:"):
                threads = int(line.split()[1])
    fds = len(os.listdir(f"/proc/{pid}/fd"))
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])
    return rss, fds, threads, ticks / os.sysconf("SC_CLK_TCK")


class Noise(threading.Thread):
    """One hostile neighbour on a pty linked at path; kind picks its manner."""

    def __init__(self, path, kind, stop):
        super().__init__(daemon=True)
        self.path, self.kind, self.stop = path, kind, stop

    def make(self):
        master, slave = pty.openpty()
        name = os.ttyname(slave)
        tmp = self.path + ".new"
        if os.path.lexists(tmp):
            os.unlink(tmp)
        os.symlink(name, tmp)
        os.replace(tmp, self.path)
        return master, slave

    def run(self):
        rnd = random.Random(hash(self.path))
        master, slave = self.make()
        os.set_blocking(master, False)
        while not self.stop.is_set():
            try:
                if self.kind == "flood":
                    os.write(master, rnd.randbytes(512))
                    time.sleep(0.002)
                elif self.kind == "frames":  # stray and absurd requests
                    frame = bytes([2, rnd.choice([1, 2, 3, 9, 10, 77])]) + rnd.randbytes(
                        rnd.choice([1, 6, 7])) + b"\x03"
                    os.write(master, frame + struct.pack("<BIHB", 2, 2**31, 65535, 3))
                    time.sleep(0.005)
                elif self.kind == "stall":  # asks for big blocks, never reads
                    os.write(master, b"\x02\x01\x03")
                    os.write(master, b"\x02\x02" + struct.pack("<IH", 0, 65535) + b"\x03")
                    time.sleep(0.05)
                elif self.kind == "replug":  # gone and back, about once a second
                    os.write(master, b"\x02\x01\x03")
                    time.sleep(0.9)
                    os.close(master)
                    os.close(slave)
                    os.unlink(self.path)
                    time.sleep(0.3)
                    master, slave = self.make()
                    os.set_blocking(master, False)
                    continue
                try:
                    while os.read(master, 65536):
                        if self.kind == "stall":
                            break
                except (BlockingIOError, OSError):
                    pass
            except (BlockingIOError, OSError):
                time.sleep(0.01)


class LogReader(threading.Thread):
    """Copies the log's pipe to a file, but reads nothing for a while from stall_at on."""

    def __init__(self, fifo, path, stall_at, stall_for, stop):
        super().__init__(daemon=True)
        self.fifo, self.path, self.stall_at, self.stall_for, self.stop = (
            fifo, path, stall_at, stall_for, stop)

    def run(self):
        start = time.time()
        with open(self.path, "wb") as out:
            while True:
                now = time.time() - start
                if self.stall_at <= now < self.stall_at + self.stall_for:
                    time.sleep(0.1)
                    continue
                try:
                    data = os.read(self.fifo, 65536)
                except BlockingIOError:
                    if self.stop.is_set():
                        break
                    time.sleep(0.01)
                    continue
                if not data:
                    if self.stop.is_set():
                        break
                    time.sleep(0.01)
                    continue
                out.write(data)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--seconds", type=int, default=600)
    ap.add_argument("--healthy", type=int, default=24)
    ap.add_argument("--noise", type=int, default=16)
    ap.add_argument("--size", type=int, default=64 * 1024)
    ap.add_argument("--tmp")
    ap.add_argument("--wrap", default="", help="run vorn-serve under this, e.g. 'heaptrack -o F'")
    ap.add_argument("--log-fifo", action="store_true", help="the log is a pipe a reader copies")
    ap.add_argument("--stall-at", type=float, default=None, help="the reader stops reading then")
    ap.add_argument("--stall-for", type=float, default=60)
    args = ap.parse_args()
    serve = os.path.join(args.build, "tools/vorn-serve")
    target = os.path.join(args.build, "tools/vorn-target")
    work = args.tmp or tempfile.mkdtemp(prefix="vorn-hostile-")
    os.makedirs(work, exist_ok=True)
    image = os.path.join(work, "image.bin")
    with open(image, "wb") as f:
        f.write(random.Random(1).randbytes(args.size))
    stop = threading.Event()
    targets, devices = [], []
    for i in range(args.healthy):
        link = os.path.join(work, f"ok{i}")
        targets.append(subprocess.Popen(
            [target, "--pty-link", link, "--boards", "1000000", "--board-gap", "20",
             "--expect", image, "--timeout", "30", "--json"],
            stdout=open(os.path.join(work, f"ok{i}.json"), "w"), stderr=subprocess.DEVNULL))
        devices.append(link)
    kinds = ["flood", "frames", "stall", "replug"]
    for i in range(args.noise):
        link = os.path.join(work, f"noise{i}")
        Noise(link, kinds[i % len(kinds)], stop).start()
        devices.append(link)
    deadline = time.time() + 5
    while time.time() < deadline and not all(os.path.lexists(d) for d in devices):
        time.sleep(0.05)
    with open(os.path.join(work, "rack.txt"), "w") as rack:
        rack.write("\n".join(devices) + "\n")
    log = os.path.join(work, "station.jsonl")
    log_arg = log
    reader = None
    if args.log_fifo:
        log_arg = os.path.join(work, "station.fifo")
        os.mkfifo(log_arg)
        fifo = os.open(log_arg, os.O_RDONLY | os.O_NONBLOCK)
        stall_at = args.stall_at if args.stall_at is not None else args.seconds / 2 - args.stall_for / 2
        reader = LogReader(fifo, log, stall_at, args.stall_for, stop)
        reader.start()
    server = subprocess.Popen(
        shlex.split(args.wrap) + [serve, "--station", "--idle-timeout", "5", "--log", log_arg, "--device-list",
         os.path.join(work, "rack.txt"), image],
        stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "serve.err"), "w"),
        start_new_session=True)  # Ctrl-C below reaches vorn-serve also under a wrapper
    start = time.time()
    samples = []
    while time.time() - start < args.seconds and server.poll() is None:
        samples.append((round(time.time() - start),) + proc_stat(server.pid))
        time.sleep(min(10, max(0.1, args.seconds - (time.time() - start))))
    samples.append((round(time.time() - start),) + proc_stat(server.pid))
    asked = time.monotonic()
    os.killpg(server.pid, signal.SIGINT)
    status = server.wait(timeout=30)
    ended_in = time.monotonic() - asked
    stop.set()
    if reader:
        reader.join(timeout=10)
    for t in targets:
        t.send_signal(signal.SIGTERM)
    for t in targets:
        t.wait(timeout=30)
    print(f"vorn-serve exit status {status}, {ended_in:.3f} s after Ctrl-C; work in {work}")
    with open(os.path.join(work, "serve.err"), "rb") as err:
        said = err.read().decode("utf-8", "replace").splitlines()
    print("summary: " + " / ".join(line for line in said[-3:]))
    if reader:
        print(f"log reader stalled from {reader.stall_at:.0f} s for {reader.stall_for:.0f} s")
    print("| s | RSS kB | fds | threads | CPU s |")
    print("|---|---|---|---|---|")
    for s in samples:
        print(f"| {s[0]} | {s[1]} | {s[2]} | {s[3]} | {s[4]:.1f} |")
    lines = strict = last_lost = 0
    events = {}
    ok_by_device = {}
    with open(log, "rb") as f:
        for raw in f:
            lines += 1
            try:
                record = json.loads(raw, parse_constant=lambda c: (_ for _ in ()).throw(
                    ValueError(c)))
            except ValueError:
                continue
            if not raw.endswith(b"\n") or not isinstance(record, dict):
                continue
            strict += 1
            last_lost = record.get("records_lost", 0)
            key = (record["event"], record["result"])
            events[key] = events.get(key, 0) + 1
            if record["event"] == "ended":
                ok_by_device[record["device"]] = ok_by_device.get(record["device"], 0) + 1
    healthy_ok = sum(v for k, v in ok_by_device.items() if os.path.basename(k).startswith("ok"))
    boards_right = 0
    for i in range(args.healthy):
        with open(os.path.join(work, f"ok{i}.json")) as f:
            for line in f:
                try:
                    result = json.loads(line)
                except ValueError:
                    continue
                boards_right += 1 if "board" in result and result.get("ok") else 0
    print(f"log lines {lines}, strict JSON {strict}, records_lost in the last {last_lost}")
    print(f"downloads ended on healthy ports {healthy_ok}; boards the targets found right "
          f"{boards_right}")
    for key in sorted(events, key=str):
        print(f"  {key[0]} {key[1]}: {events[key]}")
    cpu = samples[-1][4] - samples[0][4]
    span = max(1, samples[-1][0] - samples[0][0])
    print(f"CPU {cpu:.1f} s over {span} s ({100 * cpu / span:.0f} % of a core)")


if __name__ == "__main__":
    sys.exit(main())
