#!/usr/bin/env bash
# The desktop entry passes desktop-file-validate and starts the installed program with its icon.
source "$(dirname "$0")/common.sh"
need desktop-file-validate
entry="$SOURCE_DIR/data/cctalk-workbench.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"
field() { sed -n "s/^$1=//p" "$entry"; }
[ "$(field Exec)" = "cctalk-workbench" ] || fail "Exec is '$(field Exec)'"
[ "$(field Icon)" = "cctalk-workbench" ] || fail "Icon is '$(field Icon)'"
for category in Development Electronics; do
  grep -qE "^Categories=(.*;)?$category;" "$entry" || fail "category $category missing"
done
icon="$SOURCE_DIR/data/$(field Icon).svg"
[ -f "$icon" ] || fail "no icon $icon"
if command -v file >/dev/null; then
  file "$icon" | grep -q "SVG" || fail "$icon is not an SVG image: $(file "$icon")"
fi
finish
