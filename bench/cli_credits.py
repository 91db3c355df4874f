#!/usr/bin/env python3
"""How long a coin takes from its drop to its line printed by `cctalk credits`, as a multiple of the
poll interval (the goal: at most one interval plus one transaction).

Starts a virtual bus without its credit timer, runs `cctalk credits` on it, and drops coins one by one
through the bus's control socket at random moments, so they fall at every phase of the poll. A coin
counts as dropped when the bus answers "ok" to its line; the time is taken from there to the moment
its line arrives on credits' output.

Usage: bench/cli_credits.py [BUILD_DIR] [--coins N] [--interval MS]   (default build/, 40, 200)
"""
import argparse
import json
import os
import random
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

ADDRESS = 10      # the virtual bus's coin acceptor
CHANNEL = 1
# One 229 transaction at 9600 baud: 5 request and 16 reply bytes of 10 bits each, plus the bus's
# 2 ms response delay.
TRANSACTION_MS = (5 + 16) * 10 / 9600 * 1000 + 2


def wait_for(path, seconds=5.0):
    end = time.monotonic() + seconds
    while not os.path.exists(path):
        if time.monotonic() > end:
            sys.exit(f"cli_credits: {path} did not appear")
        time.sleep(0.05)


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--coins", type=int, default=40)
    parser.add_argument("--interval", type=int, default=200)
    args = parser.parse_args()

    workdir = tempfile.mkdtemp(prefix="cctalk-bench-credits.")
    link = os.path.join(workdir, "bus")
    control = link + ".control"
    vbus = subprocess.Popen([os.path.join(args.build, "vbus", "cctalk-vbus"), "--quiet", "--credit-ms", "0",
                             "--bill-ms", "0", "--key-ms", "0", "--link", link],
                            stdout=subprocess.DEVNULL)
    credits = None
    try:
        wait_for(link)
        wait_for(control)
        credits = subprocess.Popen(
            [os.path.join(args.build, "cli", "cctalk"), "--port", link, "credits", str(ADDRESS), "--accept",
             "--format", "jsonl", "--interval", str(args.interval), "--count", str(args.coins)],
            stdout=subprocess.PIPE, text=True, bufsize=1)

        arrivals = []
        first_line = threading.Event()

        def read_lines():
            for line in credits.stdout:
                now = time.monotonic()
                first_line.set()
                record = json.loads(line)
                if record.get("kind") == "coin":
                    arrivals.append(now)
            first_line.set()

        reader = threading.Thread(target=read_lines, daemon=True)
        reader.start()

        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        sock.connect(control)
        answers = sock.makefile("r")
        # The baseline read prints nothing for an empty buffer, so give credits time to be polling.
        time.sleep(1.0)
        rng = random.Random(1)
        drops = []
        for _ in range(args.coins):
            time.sleep(rng.uniform(0.25, 0.75))
            before = time.monotonic()
            sock.sendall(f"coin {ADDRESS} {CHANNEL}\n".encode())
            answer = answers.readline().strip()
            after = time.monotonic()
            if answer != "ok":
                sys.exit(f"cli_credits: the bus answered {answer!r}")
            drops.append((before, after))
        credits.wait(timeout=10)
        reader.join(timeout=5)
    finally:
        if credits and credits.poll() is None:
            credits.kill()
        vbus.terminate()
        vbus.wait()
        shutil.rmtree(workdir, ignore_errors=True)

    if len(arrivals) != len(drops):
        sys.exit(f"cli_credits: {len(drops)} coins dropped, {len(arrivals)} printed")
    latencies = [arrival - after for arrival, (_, after) in zip(arrivals, drops)]
    control_ms = max(after - before for before, after in drops) * 1000
    ratios = [latency * 1000 / args.interval for latency in latencies]
    goal = 1 + TRANSACTION_MS / args.interval
    print(f"credits, {len(ratios)} coins, poll every {args.interval} ms: drop to line p50 {percentile(ratios, 50):.2f}x, "
          f"p90 {percentile(ratios, 90):.2f}x, max {max(ratios):.2f}x the poll interval; goal {goal:.2f}x "
          f"(interval plus one {TRANSACTION_MS:.0f} ms transaction); slowest control answer {control_ms:.1f} ms")


if __name__ == "__main__":
    main()
