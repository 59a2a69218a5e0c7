#!/bin/sh
# Peak memory of the headless monitor: `quillmarten-cli monitor` polls a simulated FortiGate
# of SESSIONS sessions (default 300000) over SSH for POLLS polls (default 3), RUNS times
# (default 3; the threads' timing moves the peak: compare the lowest and highest).
set -eu
bin=${1:-build-bench/bin}
sessions=${SESSIONS:-300000}
polls=${POLLS:-3}
runs=${RUNS:-3}
work=$(mktemp -d "${TMPDIR:-/tmp}/qm-bench-monitor.XXXXXX")
sim=""
trap '[ -n "$sim" ] && kill "$sim" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p -m 700 "$work/data" "$work/config"
: > "$work/fwsim.out"  # there before the simulator writes to it, so the wait below can read it
"$bin/quillmarten-fwsim" serve --firewall fortigate --ssh-port 0 --telnet-port 0 --user bench --password benchpw \
    --sessions "$sessions" --host-key "$work/hostkey" > "$work/fwsim.out" 2>&1 &
sim=$!
tries=0
until grep -q "^ssh " "$work/fwsim.out" || [ "$tries" -ge 100 ]; do sleep 0.2; tries=$((tries + 1)); done
port=$(sed -n "s/^ssh 127.0.0.1:\([0-9]*\).*/\1/p" "$work/fwsim.out")
echo benchpw | "$bin/quillmarten-cli" --data-dir "$work/data" --config-dir "$work/config" profile set bench \
    --firewall fortigate --address 127.0.0.1 --protocol ssh --port "$port" --login bench --record-interval 5 \
    --password-stdin > /dev/null
run=1
while [ "$run" -le "$runs" ]; do
    /usr/bin/time -f "%M" -o "$work/peak" "$bin/quillmarten-cli" --data-dir "$work/data" --config-dir "$work/config" \
        monitor --profile bench --polls "$polls" > /dev/null 2>&1
    echo "== monitor, $sessions sessions, $polls polls: peak resident $(( $(cat "$work/peak") / 1024 )) MiB (run $run of $runs)"
    run=$((run + 1))
done
