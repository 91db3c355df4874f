#!/usr/bin/env python3
"""Two measurements of the virtual bus, reported as ratios, never asserted:

1. `cctalk scan` over a bus of 12 devices described by a profile, against the same scan over the
   9 devices of the default bus (the shipped profile): the ratio of the two times, and per device.
2. A simple poll (254) through `cctalk-vbus --port` on a socat pseudo-terminal pair, against the same
   poll through the bus's own pseudo-terminal: the ratio of the mean round trips. On the pair this
   script plays the bus interface too: it loops the devices' answer back to them, as a real line
   echoes, and on the built-in terminal it reads the echo the bus makes.

Usage: bench/vbus_profile_port.py [BUILD_DIR] [--polls N]   (default build/, 200)
"""
import argparse
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time
import tty

KINDS = ["memory", "hopper", "lamps", "counters", "button", "coin", "bill", "keys", "display"]


def wait_for(path, seconds=5.0):
    end = time.monotonic() + seconds
    while not os.path.exists(path):
        if time.monotonic() > end:
            sys.exit(f"{path} did not appear")
        time.sleep(0.02)


def start_bus(build, args, link):
    bus = subprocess.Popen([f"{build}/vbus/cctalk-vbus", "--quiet", "--no-pace", *args],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    bus.stdout.readline()  # the link path, once the bus is up
    if link:
        wait_for(link)
    return bus


def stop(process):
    process.terminate()
    try:
        process.wait(5)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def timed_scan(build, link, expected):
    start = time.monotonic()
    run = subprocess.run([f"{build}/cli/cctalk", "--port", link, "scan", "--format", "json"],
                         capture_output=True, text=True)
    took = time.monotonic() - start
    if run.returncode != 0:
        sys.exit(f"scan failed: {run.stderr.strip()}")
    found = len(json.loads(run.stdout)["devices"])
    if found != expected:
        sys.exit(f"scan found {found} devices, not {expected}")
    return took


def read_exactly(fd, count, seconds=2.0):
    data = b""
    end = time.monotonic() + seconds
    while len(data) < count:
        left = end - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            sys.exit(f"no answer: {data.hex()}")
        data += os.read(fd, count - len(data))
    return data


POLL = bytes([3, 0, 1, 254, (256 - (3 + 0 + 1 + 254) % 256) % 256])
ACK_LEN = 5


def mean_poll(fd, polls, echo_back):
    """The mean round trip of a simple poll to the hopper at 3, in seconds."""
    total = 0.0
    for _ in range(polls):
        start = time.monotonic()
        os.write(fd, POLL)
        if echo_back:
            answer = read_exactly(fd, ACK_LEN)
            os.write(fd, answer)  # the line loops the devices' bytes back to them
        else:
            read_exactly(fd, len(POLL) + ACK_LEN)  # the bus's echo of the poll, then the answer
        total += time.monotonic() - start
        time.sleep(0.002)  # let a looped-back answer settle before the next poll
    return total / polls


def open_raw(path):
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    return fd


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--polls", type=int, default=200)
    options = parser.parse_args()
    build = options.build
    folder = tempfile.mkdtemp(prefix="cctalk-vbus-profile-bench-")
    try:
        profile = os.path.join(folder, "twelve.yaml")
        with open(profile, "w") as out:
            out.write("devices:\n")
            for i in range(12):
                out.write(f"  - {{kind: {KINDS[i % len(KINDS)]}, address: {20 + i}}}\n")
        link = os.path.join(folder, "bus")
        bus = start_bus(build, ["--link", link], link)
        default_scan = timed_scan(build, link, 9)
        stop(bus)
        bus = start_bus(build, ["--link", link, "--profile", profile], link)
        twelve_scan = timed_scan(build, link, 12)
        stop(bus)
        print(f"scan, 12 devices from a profile: {twelve_scan:.3f} s = {twelve_scan / default_scan:.2f} x "
              f"the default bus of 9 ({default_scan:.3f} s); per device {twelve_scan / 12 / (default_scan / 9):.2f} x")

        if not shutil.which("socat"):
            print("socat missing: the --port poll is not measured")
            return
        bus = start_bus(build, ["--link", link], link)
        fd = open_raw(link)
        builtin = mean_poll(fd, options.polls, echo_back=False)
        os.close(fd)
        stop(bus)

        host, device = os.path.join(folder, "host"), os.path.join(folder, "device")
        pair = subprocess.Popen(["socat", f"PTY,link={host},raw,echo=0", f"PTY,link={device},raw,echo=0"],
                                stderr=subprocess.DEVNULL)
        try:
            wait_for(host)
            wait_for(device)
            bus = start_bus(build, ["--port", device, "--control", os.path.join(folder, "ctl")], None)
            fd = open_raw(host)
            port = mean_poll(fd, options.polls, echo_back=True)
            os.close(fd)
            stop(bus)
        finally:
            stop(pair)
        print(f"simple poll through --port on a socat pair: {port * 1000:.3f} ms = {port / builtin:.2f} x "
              f"the built-in pseudo-terminal ({builtin * 1000:.3f} ms), mean of {options.polls}")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
