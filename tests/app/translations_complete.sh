#!/usr/bin/env bash
# lupdate over the sources of pages "Promet" and "Uredjaji" finds every text already translated in
# each shipped .ts file: nothing new, nothing unfinished, nothing left over from a removed text.
set -euo pipefail
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0
sources=("$SOURCE_DIR"/traffic/*.cpp "$SOURCE_DIR"/traffic/*.h "$SOURCE_DIR"/devices/page/*.cpp
         "$SOURCE_DIR"/devices/page/*.h)
for ts in "$@"; do
  copy="$scratch/$(basename "$ts")"
  cp "$ts" "$copy"
  "$LUPDATE" -silent -locations none "${sources[@]}" -ts "$copy" >/dev/null 2>&1
  if grep -q 'type="unfinished"\|type="vanished"\|type="obsolete"' "$copy"; then
    echo "FAIL: $(basename "$ts") is behind the sources:" >&2
    grep -B2 'type="unfinished"\|type="vanished"\|type="obsolete"' "$copy" | grep '<source>' >&2 || true
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] || exit 1
echo "all checks passed"
