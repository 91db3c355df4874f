#!/usr/bin/env bash
# How long `cctalk payout` takes against the virtual bus, as a multiple of the hopper's own coin
# interval times N (the goal: at most 1.1 plus one status interval). Prints one line per N.
# Usage: bench/cli_payout.sh [BUILD_DIR]   (default build/)
set -euo pipefail
build="${1:-build}"
coin_ms=200
interval_ms=100
link="$(mktemp -u /tmp/cctalk-bench-bus.XXXXXX)"
"$build/vbus/cctalk-vbus" --quiet --coin-ms "$coin_ms" --credit-ms 0 --bill-ms 0 --key-ms 0 --link "$link" &
vbus=$!
trap 'kill "$vbus" 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
for n in 5 20 50; do
  start=$(date +%s.%N)
  "$build/cli/cctalk" --port "$link" payout 3 "$n" --interval "$interval_ms" >/dev/null
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" -v n="$n" -v c="$coin_ms" -v i="$interval_ms" 'BEGIN {
    t = (e - s) * 1000; printf "payout %d coins: %.0f ms = %.3f x (coin interval x N); goal %.3f\n", n, t, t / (c * n), 1.1 + i / (c * n) }'
done
