#!/usr/bin/env bash
# Soak: N simple polls (default 1000000) by `cctalk latency` against an unpaced cctalk-vbus, with the
# resident memory of both processes sampled every few seconds. Prints the samples and the growth of
# each from its first sample after start-up to its last, and cctalk's JSON line. Runs by hand, niced.
#   bench/soak_rss.sh [POLLS] [SAMPLE_SECONDS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
polls="${1:-1000000}"
every="${2:-10}"
dir="$(mktemp -d)"
trap 'kill "$bus" 2>/dev/null || true; rm -rf "$dir"' EXIT

rss() { awk '/^VmRSS/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }

exec {log}< <(exec nice -n 19 "$build/vbus/cctalk-vbus" --no-pace --quiet --link "$dir/bus")
bus=$!
read -r -t 10 -u "$log" link
nice -n 19 "$build/cli/cctalk" --port "$link" latency 2 --count "$polls" >"$dir/result" &
cli=$!
echo "seconds  cctalk_rss_kB  vbus_rss_kB"
start=$SECONDS
first_cli=""; first_bus=""
while kill -0 "$cli" 2>/dev/null; do
  sleep "$every"
  c=$(rss "$cli"); b=$(rss "$bus")
  [ "$c" = 0 ] && break
  [ -n "$first_cli" ] || { first_cli=$c; first_bus=$b; }
  last_cli=$c; last_bus=$b
  echo "$((SECONDS - start))  $c  $b"
done
wait "$cli" && status=0 || status=$?
echo "cctalk exit $status: $(cat "$dir/result")"
echo "growth from first to last sample: cctalk $((last_cli - first_cli)) kB, vbus $((last_bus - first_bus)) kB"
echo "(the result array alone is 8 bytes a poll: $((polls * 8 / 1024)) kB, reserved at the start)"
