#!/bin/sh
# The demo, on a data and settings folder of its own under the build tree with the shipped
# default configuration:
#  1. the desktop window connected to a simulated FortiGate of a few thousand lively
#     sessions over SSH on 127.0.0.1 (on a machine without a display it runs offscreen for
#     a while and writes a screenshot instead);
#  2. the same firewall watched by the headless monitor for three polls;
#  3. the command-line tools on generated captures of a FortiGate and an ASA.
set -eu
build=${1:-build}
demo="$(cd "$build" && pwd)/demo"
rm -rf "$demo"
mkdir -p "$demo"
export QM_DATA_DIR="$demo/data" QM_CONFIG_DIR="$demo/config"
cli="$build/bin/quillmarten-cli"
sim="$build/bin/quillmarten-fwsim"
window="$build/bin/quillmarten"

"$cli" --version

echo
echo "== A simulated FortiGate with 3000 sessions over SSH on 127.0.0.1"
: > "$demo/fwsim-ports.txt"  # there before the simulator writes to it, so the wait below can read it
"$sim" serve --firewall fortigate --ssh-port 0 --user admin --password demo --sessions 3000 --time-scale 2 \
    --host-key "$demo/fwsim-host-key" --transcript "$demo/fwsim-transcript.txt" > "$demo/fwsim-ports.txt" 2>&1 &
sim_pid=$!
trap 'kill $sim_pid 2>/dev/null || true' EXIT
port=""
for _ in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do
    port=$(sed -n 's/^ssh 127.0.0.1:\([0-9]*\)$/\1/p' "$demo/fwsim-ports.txt" || true)
    [ -n "$port" ] && break
    sleep 0.5
done
[ -n "$port" ] || { echo "the simulator did not start" >&2; cat "$demo/fwsim-ports.txt" >&2; exit 1; }
echo demo | "$cli" profile set Demo --firewall fortigate --address 127.0.0.1 --port "$port" --login admin \
    --password-stdin --auto-connect 1 --record-interval 5
echo "   connection profile \"Demo\" stored in $QM_CONFIG_DIR"

if [ -x "$window" ]; then
    echo
    if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QM_DEMO_SCREENSHOT:-}" ]; then
        echo "== The window, connected to the simulator: close it to go on"
        "$window" --profile Demo
    else
        shot=${QM_DEMO_SCREENSHOT:-$demo/quillmarten-window.png}
        echo "== No display: the window runs offscreen for 30 seconds and is photographed"
        QT_QPA_PLATFORM=offscreen "$window" --profile Demo --screenshot "$shot" --screenshot-after 30
        echo "   screenshot: $shot"
    fi
fi

echo
echo "== The headless monitor on the same firewall: quillmarten-cli monitor --profile Demo --polls 3"
"$cli" monitor --profile Demo --polls 3 --duration 120
kill $sim_pid 2>/dev/null || true
last=$(find "$QM_DATA_DIR/RecordedData" -name '*.qmr' | sort | tail -n 1)
echo
echo "== The last poll by service, busiest first: quillmarten-cli show <record> --summary 3* --sort 7 --descending"
"$cli" show "$last" --summary '3*' --sort 7 --descending | head -n 12

echo
echo "== Effective configuration ($QM_DATA_DIR), first lines"
"$cli" config | head -n 30
echo "   ..."

for firewall in fortigate asa8; do
    case $firewall in fortigate) kind=fortigate ;; *) kind=cisco ;; esac
    echo
    echo "== Two polls, 5 seconds apart, of a simulated $firewall with 500 sessions"
    "$sim" generate --firewall "$firewall" --sessions 500 --polls 2 --seed 2026 --out "$demo/$firewall"
    "$cli" parse --firewall "$kind" --dir "$demo/$firewall/poll-1" --dir "$demo/$firewall/poll-2" \
        --interval 5 --csv "$demo/$firewall.csv"
    echo "   The five sessions with the most inbound bytes/s ($demo/$firewall.csv):"
    tail -n +2 "$demo/$firewall.csv" |
        awk -F '"' '{ gsub(",", "", $26); gsub(",", "", $28);
                      printf "%s\t%s\t%s\t%s\t%s\t%s\n", $26, $2, $10, $18, $6, $28 }' |
        sort -t "$(printf '\t')" -k1,1 -n -r | head -n 5 |
        # Address columns as wide as the longest address shown (IPv6 ones included).
        awk -F '\t' '{ line[NR] = $0; if (length($3) > s) s = length($3); if (length($4) > d) d = length($4) }
                     END { for (i = 1; i <= NR; ++i) { split(line[i], f, "\t");
                           printf "   %-8s %-*s -> %-*s %-22s in %10s B/s  out %10s B/s\n",
                                  f[2], s, f[3], d, f[4], f[5], f[1], f[6] } }'
done

echo
echo "== Debug log: $QM_DATA_DIR/QuillmartenDebug.txt (last lines)"
tail -n 6 "$QM_DATA_DIR/QuillmartenDebug.txt"
