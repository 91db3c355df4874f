#!/usr/bin/env bash
# cmake --install into a scratch prefix that is not the configured one: every file in its place, and
# the window started from another folder finds its help texts relative to its own folder. With the
# help file gone it still starts, reports once and says where it looked.
source "$(dirname "$0")/common.sh"
prefix="$scratch/prefix"
cmake --install "$BUILD_DIR" --prefix "$prefix" >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log"; exit 1; }

for program in cctalk-workbench cctalk cctalk-vbus; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program missing or not executable"
done
for file in share/cctalk-workbench/description.txt share/cctalk-workbench/default-bus.yaml \
            share/applications/cctalk-workbench.desktop \
            share/icons/hicolor/scalable/apps/cctalk-workbench.svg \
            share/man/man1/cctalk.1 share/man/man1/cctalk-vbus.1 share/man/man1/cctalk-workbench.1 \
            share/cctalk-workbench/cctalk.lua; do
  [ -f "$prefix/$file" ] || fail "$file missing"
done
# The dissector carries the decoder's header names, written in at build time.
grep -qF '[254] = "Simple poll"' "$prefix/share/cctalk-workbench/cctalk.lua" ||
  fail "installed dissector lacks the header names"
[ -n "$(find "$prefix" -path '*/wireshark/plugins/cctalk.lua')" ] || fail "dissector not in a Wireshark plugin folder"
cmp -s "$SOURCE_DIR/data/description.txt" "$prefix/share/cctalk-workbench/description.txt" ||
  fail "installed help file differs from data/description.txt"
# Nothing of the tests or the benchmarks is installed.
extra="$(cd "$prefix" && find . -type f | grep -vE '^\./(bin/cctalk(-workbench|-vbus)?|lib(/[^/]+)?/wireshark/plugins/cctalk\.lua|share/(cctalk-workbench/(description\.txt|cctalk\.lua|default-bus\.yaml)|applications/cctalk-workbench\.desktop|icons/hicolor/scalable/apps/cctalk-workbench\.svg|man/man1/cctalk(-workbench|-vbus)?\.1))$' || true)"
[ -z "$extra" ] || fail "unexpected files installed: $extra"

if [ -e "$DATA_DIR/description.txt" ]; then
  echo "note: a help file is installed at $DATA_DIR; the relocated lookup is not the only one that could find it"
fi
out="$(check_help_from_elsewhere "$prefix/bin/cctalk-workbench" 2>"$scratch/err")" ||
  fail "installed window found no help text: $out $(cat "$scratch/err")"
[ "$(sed -n 1p <<<"$out")" = "255 TEST" ] || fail "first entry is not \"255 TEST\": $out"
grep -qF "TEST: servisna test naredba" <<<"$out" || fail "help text of 255 not shown: $out"
! grep -qE 'Cannot open file|looked for' "$scratch/err" || fail "a start with the help file reported: $(cat "$scratch/err")"

rm "$prefix/share/cctalk-workbench/description.txt"
if [ -e "$DATA_DIR/description.txt" ]; then
  echo "SKIP of the no-help-file start: a help file is installed at $DATA_DIR"
else
  status=0
  out="$(check_help_from_elsewhere "$prefix/bin/cctalk-workbench" 2>"$scratch/err")" || status=$?
  [ "$status" -eq 1 ] || fail "without a help file --check-help exits $status, not 1 (empty help)"
  [ "$(sed -n 1p <<<"$out")" = "255 TEST" ] || fail "without a help file the window did not start: $out"
  reports="$(grep -c 'Cannot open file "description.txt". No such file or directory' "$scratch/err" || true)"
  [ "$reports" = 1 ] || fail "missing help file reported $reports times: $(cat "$scratch/err")"
  looked="$(grep -c 'looked for' "$scratch/err" || true)"
  [ "$looked" = 1 ] || fail "the places looked at are said $looked times: $(cat "$scratch/err")"
  grep -qF "$prefix/share/cctalk-workbench/description.txt" "$scratch/err" ||
    fail "the places looked at leave out the relocated data folder: $(cat "$scratch/err")"
fi
finish
