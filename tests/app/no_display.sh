#!/usr/bin/env bash
# Without a display the window ends with one line and exit 2 (no display named, or one nobody serves),
# and scripts/demo stops with exit 1 before it builds anything.
set -euo pipefail
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
line="no display: start it in a desktop session, or under xvfb-run -a"

# A display number that no X server here answers.
unserved=":$((900 + RANDOM % 90))"
for display in "" "$unserved"; do
  status=0
  env -u WAYLAND_DISPLAY DISPLAY="$display" QT_QPA_PLATFORM=xcb "$WORKBENCH" >"$scratch/out" 2>"$scratch/err" ||
    status=$?
  [ "$status" -eq 2 ] || fail "DISPLAY='$display': exit $status, not 2"
  [ "$(cat "$scratch/err")" = "$line" ] || fail "DISPLAY='$display': stderr is '$(cat "$scratch/err")'"
  [ ! -s "$scratch/out" ] || fail "DISPLAY='$display': stdout is '$(cat "$scratch/out")'"
done

status=0
env -u DISPLAY -u WAYLAND_DISPLAY BUILD_DIR="$scratch/demo-build" bash "$SOURCE_DIR/scripts/demo" \
  >"$scratch/out" 2>"$scratch/err" || status=$?
[ "$status" -eq 1 ] || fail "scripts/demo: exit $status, not 1"
grep -q "no display" "$scratch/err" || fail "scripts/demo: stderr is '$(cat "$scratch/err")'"
[ ! -e "$scratch/demo-build" ] || fail "scripts/demo built before it looked for a display"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all checks passed"
