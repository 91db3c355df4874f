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
    # devices/ holds the Qt-free device layer and, in devices/page, the page over it: judged apart.
    local skip=()
    [ "$folder" = devices ] && skip=(--exclude-dir=page)
    hits=$(grep -rnE "${skip[@]}" --include='*.cpp' --include='*.h' "#include \"($pattern)/" "$folder" 2>/dev/null)
    if [ -n "$hits" ]; then
        echo "$folder reaches up to $pattern:"
        echo "$hits"
        status=1
    fi
}

pages='console|monitor|slave|simulation|display|traffic|devices/page'
for folder in $(echo "$pages" | tr '|' ' ') widgets state capture cctalk serial cli vbus devices doctor; do
    forbid "$folder" app
done
for folder in widgets state capture cctalk serial vbus devices doctor; do
    forbid "$folder" "$pages"
done
for folder in state capture cctalk serial vbus devices doctor; do
    forbid "$folder" widgets
done
# The device workflows stand on cctalk/ alone, below the window's shared state; nothing beneath
# them reaches up to them.
forbid devices state
for folder in capture cctalk serial vbus; do
    forbid "$folder" devices
done
forbid cctalk 'state|doctor|capture'
# Captures stand on the protocol alone: the tools that read and write them sit above.
forbid capture 'state|doctor|conform|sequences|cli|vbus|serial'
forbid serial capture
forbid vbus/devices capture
# The doctor's checks stand on the link alone; the command line and the virtual bus stand beside it.
forbid doctor 'cli|vbus|state|devices'
forbid vbus doctor
forbid serial 'state|cctalk|doctor'
# Test sequences stand on the link and the device layer; nothing below reaches up to them.
forbid sequences "app|$pages|widgets|state|cli|vbus"
# The conformance rules stand on the link and the doctor's exchange; no device layer, page or program.
forbid conform "app|$pages|widgets|state|cli|vbus|devices|sequences"
for folder in capture cctalk serial vbus devices; do
    forbid "$folder" sequences
done
# The pages stand side by side; only the machine simulation drives the console.
for folder in console monitor slave display traffic devices/page; do
    forbid "$folder" "$(echo "$pages" | sed "s#$folder|\?##; s/|$//")"
done
# The device layer below page "Uredjaji" stands on cctalk alone: no page, no widget, no Qt.
for file in devices/*.h devices/*.cpp; do
    [ -e "$file" ] || continue
    if grep -nE '#include "(app|widgets|state|devices/page|'"$pages"')/|#include <Q' "$file"; then
        echo "$file reaches above the device layer"
        status=1
    fi
done
# The command line builds where Qt is not (Windows): no Qt header, and not the QSerialPort line.
if hits=$(grep -rnE '#include <Q|#include "serial/SerialPortLine.h"' --include='*.cpp' --include='*.h' cli); then
    echo "cli reaches for Qt:"
    echo "$hits"
    status=1
fi

# Qt-free cores include no Qt header at all.
for file in $(ls capture/*.{h,cpp} cctalk/*.{h,cpp} doctor/*.{h,cpp} sequences/*.{h,cpp} state/*.h vbus/*.{h,cpp} vbus/devices/*.{h,cpp} devices/*.{h,cpp} monitor/FrameTracker.* slave/ResponderRing.* \
              display/DisplayFrames.* serial/*.{h,cpp} \
              traffic/TrafficCollector.* traffic/TrafficStore.* traffic/TrafficFilter.* traffic/RowText.* 2>/dev/null | grep -v SerialPortLine); do
    if grep -nE '#include <Q' "$file"; then
        echo "$file is meant to be Qt-free"
        status=1
    fi
done
# The simulated devices stand on cctalk/ alone: the bus engine and the program sit above them.
if grep -rnE --include='*.cpp' --include='*.h' '#include "vbus/[A-Za-z]+\.h"' vbus/devices; then
    echo "vbus/devices reaches up to the bus engine"
    status=1
fi
# libpcap stays in cli/'s capture_io: the core and the virtual bus build without it.
if grep -rnE --include='*.cpp' --include='*.h' '#include <pcap' capture cctalk doctor vbus serial state; then
    echo "only cli/ may use libpcap"
    status=1
fi
[ $status -eq 0 ] && echo "layers point one way"
exit $status
