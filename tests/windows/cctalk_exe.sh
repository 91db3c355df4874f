#!/usr/bin/env bash
# cctalk.exe under Wine against the Linux cctalk-vbus: COM5 of the Wine prefix is a symbolic link
# to the bus's pseudo-terminal. Needs CCTALK_EXE, CCTALK_VBUS, WINE, WINEPREFIX, EXAMPLES_DIR.
set -u
scratch="$(mktemp -d)"
com5="$WINEPREFIX/dosdevices/com5"
bus_pid=""
finish() {
    [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null && wait "$bus_pid" 2>/dev/null
    rm -f "$com5"
    rm -rf "$scratch"
}
trap finish EXIT
export WINEDEBUG=-all
failures=0

# check NAME EXPECTED_EXIT PATTERN -- cctalk ARGS...: the exit code and a line of its output.
check() {
    local name="$1" want="$2" pattern="$3"
    shift 4
    "$WINE" "$CCTALK_EXE" "$@" >"$scratch/out.crlf" 2>"$scratch/err.crlf" </dev/null
    local got=$?
    # Windows ends its lines with CR LF.
    tr -d '\r' <"$scratch/out.crlf" >"$scratch/out"
    tr -d '\r' <"$scratch/err.crlf" >"$scratch/err"
    if [ "$got" -ne "$want" ] || ! grep -qE -- "$pattern" "$scratch/out" "$scratch/err"; then
        echo "FAIL $name: exit $got (want $want), no line matching '$pattern'"
        sed 's/^/  out: /' "$scratch/out"
        sed 's/^/  err: /' "$scratch/err"
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

"$CCTALK_VBUS" --link "$scratch/bus" --control "$scratch/bus.control" --quiet --credit-ms 0 --bill-ms 0 \
    >"$scratch/vbus.log" 2>&1 &
bus_pid=$!
for _ in $(seq 100); do [ -S "$scratch/bus.control" ] && break; sleep 0.05; done
[ -S "$scratch/bus.control" ] || { echo "cctalk-vbus did not start"; cat "$scratch/vbus.log"; exit 1; }
ln -sfn "$scratch/bus" "$com5"
control() { "$CCTALK_VBUS" control --control "$scratch/bus.control" "$@" >/dev/null; }

check send 0 '^status 0x20 ack$' -- --port COM5 send 2 254
check scan 0 'Coin Acceptor' -- --port COM5 scan
check info 0 'self-check: OK' -- --port COM5 info 10
check "no such port" 2 "cannot open serial port COM7: no such device \(" -- --port COM7 send 2 254
check "COM0" 2 "unknown port 'COM0'" -- --port COM0 send 2 254
check "COM300" 2 "unknown port 'COM300'" -- --port COM300 send 2 254

# A coin dropped from the Linux side while credits polls from the Windows one.
"$WINE" "$CCTALK_EXE" --port COM5 credits 10 --count 1 --duration 20 >"$scratch/credits" 2>&1 </dev/null &
credits_pid=$!
sleep 2
control coin 10 3
wait "$credits_pid"
credits_exit=$?
if [ "$credits_exit" -eq 0 ] && tr -d '\r' <"$scratch/credits" | grep -qE '#1  coin  channel 3 .*20 EU'; then
    echo "ok   credits"
else
    echo "FAIL credits: exit $credits_exit"; sed 's/^/  /' "$scratch/credits"; failures=$((failures + 1)); fi

control stock 3 20
check payout 0 'paid 2' -- --port COM5 payout 3 2
check doctor 0 '^echo +ok' -- --port COM5 doctor --address 2
# Wine has no Unix sockets: the control steps say so and their case errors, the others run.
"$WINE" "$CCTALK_EXE" --port COM5 run "$(winepath -w "$EXAMPLES_DIR/hopper.yaml" 2>/dev/null || echo "Z:$EXAMPLES_DIR/hopper.yaml")" \
    --junit 'Z:'"$scratch"'/hopper.xml' --control "$scratch/bus.control" >"$scratch/run" 2>&1 </dev/null
run_exit=$?
tr -d '\r' <"$scratch/run" >"$scratch/run.txt"
if [ -s "$scratch/hopper.xml" ] && grep -q '<testsuite' "$scratch/hopper.xml" && grep -q 'no Unix sockets' "$scratch/run.txt" &&
    grep -qE '^[1-9][0-9]* passed' "$scratch/run.txt"; then
    echo "ok   run (exit $run_exit)"
else
    echo "FAIL run: exit $run_exit"; sed 's/^/  /' "$scratch/run"; failures=$((failures + 1))
fi

[ "$failures" -eq 0 ]
