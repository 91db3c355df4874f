#!/usr/bin/env bash
# The Debian package built by CPack: its fields, its files, and its programs run from a scratch root
# (dpkg -x): cctalk --version, and the window offscreen showing a help text.
source "$(dirname "$0")/common.sh"
need dpkg-deb
need dpkg-shlibdeps
cpack --config "$BUILD_DIR/CPackConfig.cmake" -B "$scratch/package" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; exit 1; }
deb="$(ls "$scratch"/package/*.deb)"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = "cctalk-workbench" ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$PROJECT_VERSION" ] || fail "Version: $(field Version)"
grep -qE '^.+ <[^>]+@[^>]+>$' <<<"$(field Maintainer)" || fail "Maintainer: $(field Maintainer)"
[ -n "$(field Description)" ] || fail "no Description"
# shlibdeps: the Qt libraries the programs link, with versions.
for library in libqt6core6 libqt6widgets6 libqt6serialport6 libc6 libstdc++6; do
  grep -qE "(^|, )${library//+/\\+} \(>= [^)]+\)" <<<"$(field Depends)" || fail "Depends lacks $library: $(field Depends)"
done

contents="$(dpkg-deb -c "$deb" | awk '{print $6}')"
prefix="$(grep -oE 'set\(CPACK_PACKAGING_INSTALL_PREFIX "[^"]*"' "$BUILD_DIR/CPackConfig.cmake" | sed -E 's/.*"(.*)"/\1/')"
for file in bin/cctalk-workbench bin/cctalk bin/cctalk-vbus share/cctalk-workbench/description.txt \
            share/applications/cctalk-workbench.desktop share/icons/hicolor/scalable/apps/cctalk-workbench.svg \
            share/man/man1/cctalk.1 share/man/man1/cctalk-vbus.1; do
  grep -qxF ".$prefix/$file" <<<"$contents" || fail "package lacks $prefix/$file"
done

root="$scratch/root"
dpkg -x "$deb" "$root"
out="$("$root$prefix/bin/cctalk" --version)" || fail "installed cctalk --version failed"
grep -qE "^cctalk ${PROJECT_VERSION//./\\.}( \(git [0-9a-f-]+(dirty)?\))?$" <<<"$out" || fail "installed cctalk --version: $out"
out="$(check_help_from_elsewhere "$root$prefix/bin/cctalk-workbench" 2>"$scratch/err")" ||
  fail "installed window shows no help text: $out $(cat "$scratch/err")"
grep -qF "TEST: servisna test naredba" <<<"$out" || fail "installed window's help text: $out"
finish
