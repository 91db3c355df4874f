# Shared by the install tests: a scratch folder removed at exit, and failures that say what broke.
set -euo pipefail
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
}
need() {
  command -v "$1" >/dev/null || { echo "SKIP: $1 is not installed (scripts/setup installs it)"; exit 77; }
}
# The window of an installed tree, started from a folder of its own (no help file there), asked for
# the help text of the first command. Prints what it printed; returns its exit code.
check_help_from_elsewhere() {
  local program="$1" folder="$scratch/elsewhere-$RANDOM"
  mkdir -p "$folder"
  (cd "$folder" && QT_QPA_PLATFORM=offscreen "$program" --check-help)
}
