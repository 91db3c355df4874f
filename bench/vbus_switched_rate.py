#!/usr/bin/env python3
"""A simple poll (254) on the paced virtual bus before and after the device switched its rate (113)
from 9600 to 19200 baud and the host followed: the mean round trips and their ratio, beside the
ratio of the line's own time for the ten bytes (poll echo and ACK). Reported, never asserted.

Usage: bench/vbus_switched_rate.py [BUILD_DIR] [--polls N]   (default build/, 100)
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import termios
import time
import tty

from vbus_profile_port import read_exactly  # the same bytes-or-give-up read as the port bench


def frame(*data):
    return bytes([*data, (256 - sum(data) % 256) % 256])


POLL = frame(3, 0, 1, 254)
TO_19200 = frame(3, 2, 1, 113, 1, 2)
ACK_LEN = 5


def set_rate(fd, speed):
    attrs = termios.tcgetattr(fd)
    attrs[4] = attrs[5] = speed
    termios.tcsetattr(fd, termios.TCSANOW, attrs)


def mean_poll(fd, polls):
    total = 0.0
    for _ in range(polls):
        start = time.monotonic()
        os.write(fd, POLL)
        read_exactly(fd, len(POLL) + ACK_LEN)  # the bus's echo of the poll, then the answer
        total += time.monotonic() - start
    return total / polls


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--polls", type=int, default=100)
    options = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="cctalk-vbus-rate-bench-")
    link = os.path.join(folder, "bus")
    bus = subprocess.Popen([f"{options.build}/vbus/cctalk-vbus", "--quiet", "--link", link],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        bus.stdout.readline()  # the link path, once the bus is up
        fd = os.open(link, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(fd)
        set_rate(fd, termios.B9600)
        at9600 = mean_poll(fd, options.polls)
        os.write(fd, TO_19200)
        read_exactly(fd, len(TO_19200) + ACK_LEN)  # acknowledged at 9600
        set_rate(fd, termios.B19200)
        at19200 = mean_poll(fd, options.polls)
        os.close(fd)
        print(f"simple poll after a switch to 19200: {at19200 * 1000:.3f} ms = {at19200 / at9600:.2f} x "
              f"the poll at 9600 ({at9600 * 1000:.3f} ms), mean of {options.polls}; "
              f"the line's own time for its bytes is 0.50 x")
    finally:
        bus.terminate()
        bus.wait(5)
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
