#!/usr/bin/env bash
# Every option and command word that --help shows stands in the program's manual page, so the two
# cannot drift apart; and the pages render without warnings.
source "$(dirname "$0")/common.sh"
# The page's text with roff escapes for dashes and fonts taken out.
page_text() { sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/\\(em/-/g' "$1"; }
for pair in "cctalk:$CCTALK" "cctalk-vbus:$CCTALK_VBUS" "cctalk-workbench:$WORKBENCH"; do
  name="${pair%%:*}" program="${pair#*:}"
  page="$SOURCE_DIR/docs/man/$name.1"
  [ -f "$page" ] || { fail "no manual page $page"; continue; }
  help="$("$program" --help)"
  text="$(page_text "$page")"
  options="$(grep -oE -- '(^|[][ (|,])--?[a-zA-Z][a-zA-Z0-9-]*' <<<"$help" | sed -E 's/^[][ (|,]//' | sort -u)"
  [ -n "$options" ] || fail "no options found in $name --help"
  for option in $options; do
    grep -qE -- "(^|[^a-zA-Z0-9-])$option([^a-zA-Z0-9-]|$)" <<<"$text" || fail "$name.1 does not mention $option"
  done
  # Command words: the bare lower-case words of the usage lines after the program's name.
  commands="$(grep -E "^(usage: |       )$name " <<<"$help" | sed -E "s/^(usage: |       )$name //" |
              tr ' ' '\n' | grep -E '^[a-z]+$' | sort -u || true)"
  for command in $commands; do
    grep -qE "(^|[^a-zA-Z0-9-])$command([^a-zA-Z0-9-]|$)" <<<"$text" || fail "$name.1 does not describe the command $command"
  done
  if command -v man >/dev/null; then
    warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null || true)"
    [ -z "$warnings" ] || fail "$name.1 renders with warnings: $warnings"
  fi
done
finish
