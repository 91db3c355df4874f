#!/usr/bin/env bash
# Fails when a folder includes a header of a layer above it. The library split makes a Qt include in
# a Qt-free folder fail to build; this catches the includes that would still compile.
set -u
root="${1:?source root}"
cd "$root"
status=0

# forbid FOLDER PATTERN: no source file under FOLDER includes a header matching PATTERN.
forbid() {
    local folder="$1" pattern="$2" hits
    hits=$(grep -rnE --include='*.cpp' --include='*.h' "#include \"($pattern)/" "$folder" 2>/dev/null)
    if [ -n "$hits" ]; then
        echo "$folder reaches up to $pattern:"
        echo "$hits"
        status=1
    fi
}

pages='console|monitor|slave|simulation|display|traffic'
for folder in $(echo "$pages" | tr '|' ' ') widgets state cctalk serial cli vbus devices; do
    forbid "$folder" app
done
for folder in widgets state cctalk serial vbus devices; do
    forbid "$folder" "$pages"
done
for folder in state cctalk serial vbus devices; do
    forbid "$folder" widgets
done
# The device workflows stand on cctalk/ alone, below the window's shared state; nothing beneath
# them reaches up to them.
forbid devices state
for folder in cctalk serial vbus; do
    forbid "$folder" devices
done
forbid cctalk state
forbid serial 'state|cctalk'
# Test sequences stand on the link and the device layer; nothing below reaches up to them.
forbid sequences "app|$pages|widgets|state|cli|vbus"
for folder in cctalk serial vbus devices; do
    forbid "$folder" sequences
done
# The pages stand side by side; only the machine simulation drives the console.
for folder in console monitor slave display traffic; do
    forbid "$folder" "$(echo "$pages" | sed "s/$folder|\?//; s/|$//")"
done

# Qt-free cores include no Qt header at all.
for file in $(ls cctalk/*.{h,cpp} state/*.h vbus/*.{h,cpp} devices/*.{h,cpp} monitor/FrameTracker.* slave/ResponderRing.* \
              display/DisplayFrames.* serial/*.{h,cpp} sequences/*.{h,cpp} \
              traffic/TrafficCollector.* traffic/TrafficStore.* traffic/TrafficFilter.* traffic/RowText.* 2>/dev/null | grep -v SerialPortLine); do
    if grep -nE '#include <Q' "$file"; then
        echo "$file is meant to be Qt-free"
        status=1
    fi
done
[ $status -eq 0 ] && echo "layers point one way"
exit $status
