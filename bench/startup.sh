#!/usr/bin/env bash
# Start-up time of the workbench window: from process start (just before exec) to the window
# painted, with both 8192-row grids and the help file read. Prints min, median and max in ms.
# Usage: bench/startup.sh [build dir] [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
inner=0
if [[ "${1:-}" == "--inner" ]]; then  # run again inside xvfb-run
    inner=1
    shift
fi
build="$(cd "${1:-$root/build}" && pwd)"
runs="${2:-20}"
bin="$build/bench/startup_bench"
[[ -x "$bin" ]] || { echo "build the startup_bench target first ($bin)" >&2; exit 1; }

# Runs the program $runs times on the current Qt platform and summarises.
measure() {
    local label="$1" times=() start shown
    for ((i = 0; i < runs; i++)); do
        start=$(date +%s%N)
        shown=$("$bin" --stamp-shown)
        times+=($(((shown - start) / 1000)))
    done
    printf '%s\n' "${times[@]}" | sort -n | awk -v label="$label" '
        { t[NR] = $1 }
        END { printf "%-10s runs %d  min %.1f ms  median %.1f ms  max %.1f ms\n",
                     label, NR, t[1] / 1000, t[int((NR + 1) / 2)] / 1000, t[NR] / 1000 }'
}

# Qt wants a private runtime directory; without one it warns on every start.
if [[ -z "${XDG_RUNTIME_DIR:-}" ]]; then
    XDG_RUNTIME_DIR="$(mktemp -d)"
    export XDG_RUNTIME_DIR
    trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi
cd "$root/data"  # the help file is read from the current directory, as in a normal start
if ((inner)); then
    QT_QPA_PLATFORM=xcb measure "xcb (Xvfb)"
    exit 0
fi
QT_QPA_PLATFORM=offscreen measure offscreen
if command -v xvfb-run >/dev/null; then
    xvfb-run -a "$root/bench/startup.sh" --inner "$build" "$runs"
fi
