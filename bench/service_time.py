#!/usr/bin/env python3
"""Servicing verbs against cctalk-vbus, measured (never asserted):

- `cctalk address resolve` with 2, 4 and 8 coin acceptors sharing address 3 at 9600 (bus seed 7, so
  the random addresses repeat): the rounds of address random (250) it needed, the moves it printed,
  the clashes left and the seconds (the goal: 4 devices under 10 s);
- `cctalk storage 10 --dump` at 9600, after `cctalk baud 10 --switch 115200`, and on a bus started at
  115200: the median time as a multiple of the dump's wire time (216 once, then 215 for each block:
  request and reply bytes at ten bits each; the echo shares the request's time), the goal being at
  most 1.3x; and each block alone (a dump less a run that asks 216 only, over the blocks) as a multiple
  of its own wire time, which leaves out the program's start and what it sends before the verb.

The coin acceptor dumped is described by a profile with 32 blocks of 32 bytes of storage; the line
says which shape the device reported.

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
REPLY_DELAY_MS = 2  # cctalk-vbus's default response delay, part of each block's figure
STORAGE_ADDRESS = "10"
STORAGE_BLOCKS, STORAGE_BLOCK_SIZE = 32, 32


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
        # Each check that an address has gone quiet waits out the whole reply timeout.
        silent = bus.frames(r"#\d+\s+1 -> \d+\s+\d+ .* unanswered")
    finally:
        bus.stop()
        shutil.rmtree(workdir, ignore_errors=True)
    report = json.loads(out)
    print(f"address resolve, {devices} devices at address 3, 9600 baud: {rounds} rounds of address random, "
          f"{len(report['moves'])} moves, {report['clashes_left']} clashes left, {took:.2f} s = "
          f"{took / RESOLVE_GOAL_S:.2f} x the 10 s goal for 4 devices; {silent} requests went unanswered")


def median_run(build, args, repeat):
    return statistics.median(cctalk(build, args)[1] for _ in range(repeat)) * 1000


def dumps(build, repeat, bus_rate, rate):
    """Dumps at `rate` from a bus started at `bus_rate`, switching the device first when they differ."""
    workdir = tempfile.mkdtemp(prefix="cctalk-bench-storage.")
    # A coin acceptor with a large store of host data, from a profile: 32 blocks of 32 bytes.
    profile = os.path.join(workdir, "storage.yaml")
    with open(profile, "w") as f:
        f.write(f"devices:\n  - {{kind: coin, address: {STORAGE_ADDRESS}, "
                f"storage: {{memory: 2, blocks: {STORAGE_BLOCKS}, block_size: {STORAGE_BLOCK_SIZE}}}}}\n")
    bus = Bus(build, workdir, ["--quiet", "--credit-ms", "0", "--profile", profile, "--baud", str(bus_rate)])
    try:
        port = ["--port", bus.link, "--baud", str(bus_rate)]
        if rate != bus_rate:
            cctalk(build, port + ["baud", STORAGE_ADDRESS, "--switch", str(rate)])
            port = ["--port", bus.link, "--baud", str(rate)]
        info, _ = cctalk(build, port + ["storage", STORAGE_ADDRESS, "--format", "json"])
        s = json.loads(info)
        blocks, size = s["read_blocks"], s["read_bytes"]
        # 216: 5 bytes out and a 10-byte reply; 215: 6 out and a reply of 5 + size.
        info_bytes, block_bytes = 5 + 10, 6 + 5 + size
        wire_ms = (info_bytes + blocks * block_bytes) * 10 / rate * 1000
        block_wire_ms = block_bytes * 10 / rate * 1000
        dump = os.path.join(workdir, "blocks.bin")
        info_ms = median_run(build, port + ["storage", STORAGE_ADDRESS], repeat)
        dump_ms = median_run(build, port + ["storage", STORAGE_ADDRESS, "--dump", dump], repeat)
        if os.path.getsize(dump) != blocks * size:
            sys.exit(f"service_time: the dump holds {os.path.getsize(dump)} bytes, not {blocks * size}")
        # What a dump adds to a run that only asks 216 is its blocks alone: the program's start and
        # what it sends before the verb fall out.
        per_block_ms = (dump_ms - info_ms) / blocks
        how = f"after baud --switch {rate} on a bus started at {bus_rate}" if rate != bus_rate else f"at {rate}"
        print(f"storage --dump, {blocks} blocks of {size} bytes {how}: median {dump_ms:.1f} ms of {repeat} = "
              f"{dump_ms / wire_ms:.2f} x its wire time ({wire_ms:.1f} ms); each block {per_block_ms:.1f} ms = "
              f"{per_block_ms / block_wire_ms:.2f} x its {block_wire_ms:.2f} ms on the wire, "
              f"{per_block_ms / (block_wire_ms + REPLY_DELAY_MS):.2f} x with the device's {REPLY_DELAY_MS} ms "
              f"reply delay; a run asking 216 alone {info_ms:.1f} ms; goal {DUMP_GOAL} x")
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
    dumps(args.build, args.repeat, 9600, 9600)
    dumps(args.build, args.repeat, 9600, 115200)
    # After a switch the bus paces at the rate the host followed to; a bus started at 115200 shows
    # the same without the switch.
    dumps(args.build, args.repeat, 115200, 115200)


if __name__ == "__main__":
    main()
