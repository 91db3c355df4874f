#!/usr/bin/env bash
# The real window's bus monitor fed by a flooding pseudo-terminal at 115200 baud: bytes shown as a
# multiple of the line rate, the window's resident size each second, and input delays meanwhile.
# Runs offscreen, and on a virtual X display too when xvfb-run is there.
# Usage: bench/monitor_flood.sh [build dir] [seconds measured]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
seconds="${2:-10}"
bin="$build/bench/monitor_flood_bench"
[[ -x "$bin" ]] || { echo "build the monitor_flood_bench target first ($bin)" >&2; exit 1; }
if [[ -z "${XDG_RUNTIME_DIR:-}" ]]; then
    XDG_RUNTIME_DIR="$(mktemp -d)"
    export XDG_RUNTIME_DIR
    trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi
cd "$root/data"  # the help file is read from the current directory, as in a normal start
QT_QPA_PLATFORM=offscreen "$bin" "$seconds"
if command -v xvfb-run >/dev/null; then
    QT_QPA_PLATFORM=xcb xvfb-run -a "$bin" "$seconds"
fi
