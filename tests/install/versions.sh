#!/usr/bin/env bash
# --version of the three programs: "<name> <project version>", with "(git <revision>)" when built
# from a checkout; no display needed for the window's.
source "$(dirname "$0")/common.sh"
revision=""
if git -C "$SOURCE_DIR" rev-parse --short=12 HEAD >/dev/null 2>&1; then
  revision="$(git -C "$SOURCE_DIR" rev-parse --short=12 HEAD)"
fi
version_re="${PROJECT_VERSION//./\\.}"
for pair in "cctalk-workbench:$WORKBENCH" "cctalk:$CCTALK" "cctalk-vbus:$CCTALK_VBUS"; do
  name="${pair%%:*}" program="${pair#*:}"
  status=0
  out="$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$program" --version 2>&1)" || status=$?
  [ "$status" -eq 0 ] || fail "$name --version exits $status: $out"
  [ "$(wc -l <<<"$out")" -eq 1 ] || fail "$name --version prints more than one line: $out"
  if [ -n "$revision" ]; then
    grep -qE "^$name $version_re \(git [0-9a-f]{12}(-dirty)?\)$" <<<"$out" || fail "$name --version: '$out'"
    built="$(sed -E 's/.*\(git ([0-9a-f]+)(-dirty)?\)$/\1/' <<<"$out")"
    git -C "$SOURCE_DIR" rev-parse -q --verify "$built^{commit}" >/dev/null ||
      fail "$name --version names no commit of this checkout: '$out'"
    # A clean build names the commit checked out (a build from a changed tree, the commit it started from).
    if ! grep -q -- '-dirty)$' <<<"$out"; then
      [ "$built" = "$revision" ] || fail "$name --version names $built, not the checked-out $revision: '$out'"
    fi
  else
    [ "$out" = "$name $PROJECT_VERSION" ] || fail "$name --version: '$out'"
  fi
done
finish
