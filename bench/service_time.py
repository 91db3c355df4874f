#!/usr/bin/env python3
"""Servicing verbs against cctalk-vbus, measured (never asserted):

- `cctalk address resolve` with 2, 4 and 8 coin acceptors sharing address 3 at 9600 (bus seed 7, so
  the random addresses repeat): the rounds of address random (250) it needed, the moves it printed,
  the clashes left and the seconds (the goal: 4 devices under 10 s);
- `cctalk storage 10 --dump` at 9600 and, after `cctalk baud 10 --switch 115200`, at 115200: the
  median seconds as a multiple of the dump's wire time (216 once, then 215 for each block: request and
  reply bytes at ten bits each; the echo shares the request's time). The goal is at most 1.3x. The
  device's own 2 ms before each reply and the program's start (a run of `cctalk --version`) are
  printed beside it, as they are part of the figure and not of the wire.

The virtual devices offer the storage their kind declares (the coin acceptor: 4 blocks of 16 bytes);
the dump measured is that one, whatever its size, and the line says which.

Usage: bench/service_time.py [BUILD_DIR] [--repeat N]   (default build/, 5)
"""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RESOLVE_GOAL_S = 10.0
DUMP_GOAL = 1.3
REPLY_DELAY_MS = 2  # cctalk-vbus's default response delay
STORAGE_ADDRESS = "10"


def wait_for(path, seconds=5.0):
    end = time.monotonic() + seconds
    while not os.path.exists(path):
        if time.monotonic() > end:
            sys.exit(f"service_time: {path} did not appear")
        time.sleep(0.02)


class Bus:
    """One cctalk-vbus on a pseudo-terminal of its own, its frame log in a file."""

    def __init__(self, build, workdir, args):
        self.link = os.path.join(workdir, "bus")
        self.log_path = os.path.join(workdir, "bus.log")
        self.log = open(self.log_path, "w")
        self.process = subprocess.Popen([os.path.join(build, "vbus", "cctalk-vbus"), "--link", self.link] + args,
                                        stdout=self.log, stderr=subprocess.STDOUT)
        wait_for(self.link)

    def stop(self):
        self.process.terminate()
        self.process.wait()
        self.log.close()
        os.remove(self.log_path)

    def frames(self, pattern):
        with open(self.log_path) as log:
            return sum(1 for line in log if re.search(pattern, line))


def cctalk(build, args):
    start = time.monotonic()
    run = subprocess.run([os.path.join(build, "cli", "cctalk")] + args, capture_output=True, text=True)
    took = time.monotonic() - start
    if run.returncode != 0:
        sys.exit(f"service_time: cctalk {' '.join(args)} exited {run.returncode}: {run.stdout}{run.stderr}")
    return run.stdout, took


def resolve(build, devices):
    workdir = tempfile.mkdtemp(prefix="cctalk-bench-resolve.")
    args = ["--only", "--seed", "7", "--credit-ms", "0"]
    for _ in range(devices):
        args += ["--device", "coin:3"]
    bus = Bus(build, workdir, args)
    try:
        out, took = cctalk(build, ["--port", bus.link, "address", "resolve", "--format", "json"])
        rounds = bus.frames(r"#\d+\s+1 -> \d+\s+250 Address random")
    finally:
        bus.stop()
        shutil.rmtree(workdir, ignore_errors=True)
    report = json.loads(out)
    print(f"address resolve, {devices} devices at address 3, 9600 baud: {rounds} rounds of address random, "
          f"{len(report['moves'])} moves, {report['clashes_left']} clashes left, {took:.2f} s = "
          f"{took / RESOLVE_GOAL_S:.2f} x the 10 s goal for 4 devices")


def dumps(build, repeat):
    workdir = tempfile.mkdtemp(prefix="cctalk-bench-storage.")
    bus = Bus(build, workdir, ["--quiet", "--only", "--credit-ms", "0", "--device", f"coin:{STORAGE_ADDRESS}"])
    try:
        info, _ = cctalk(build, ["--port", bus.link, "storage", STORAGE_ADDRESS, "--format", "json"])
        s = json.loads(info)
        blocks, size = s["read_blocks"], s["read_bytes"]
        # 216: 5 bytes out, 5 data bytes back in a 10-byte reply; 215: 6 out, 5 + size back.
        wire_bytes = (5 + 10) + blocks * (6 + 5 + size)
        transactions = 1 + blocks
        starts = [cctalk(build, ["--version"])[1] for _ in range(repeat)]
        start_ms = statistics.median(starts) * 1000
        dump = os.path.join(workdir, "blocks.bin")
        for rate in (9600, 115200):
            if rate != 9600:
                cctalk(build, ["--port", bus.link, "baud", STORAGE_ADDRESS, "--switch", str(rate)])
            times = []
            for _ in range(repeat):
                _, took = cctalk(build, ["--port", bus.link, "--baud", str(rate), "storage", STORAGE_ADDRESS,
                                         "--dump", dump])
                times.append(took)
            if os.path.getsize(dump) != blocks * size:
                sys.exit(f"service_time: the dump holds {os.path.getsize(dump)} bytes, not {blocks * size}")
            median_ms = statistics.median(times) * 1000
            wire_ms = wire_bytes * 10 / rate * 1000
            delay_ms = transactions * REPLY_DELAY_MS
            print(f"storage --dump, {blocks} blocks of {size} bytes at {rate}: median {median_ms:.1f} ms of {repeat} = "
                  f"{median_ms / wire_ms:.2f} x its wire time ({wire_ms:.1f} ms for {wire_bytes} bytes); "
                  f"{(median_ms - start_ms - delay_ms) / wire_ms:.2f} x less the program's start ({start_ms:.1f} ms) "
                  f"and the device's {transactions} reply delays ({delay_ms} ms); goal {DUMP_GOAL} x; "
                  f"{median_ms / transactions:.1f} ms a transaction against {wire_ms / transactions:.1f} ms on the wire")
    finally:
        bus.stop()
        shutil.rmtree(workdir, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()
    for devices in (2, 4, 8):
        resolve(args.build, devices)
    dumps(args.build, args.repeat)


if __name__ == "__main__":
    main()
