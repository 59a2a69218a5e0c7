#!/bin/sh
# The demo: the monitor's command-line front end on a data and settings folder of its own
# under the build tree, with the shipped default configuration, parsing two polls of a
# simulated FortiGate and a simulated ASA.
set -eu
build=${1:-build}
demo="$build/demo"
rm -rf "$demo"
mkdir -p "$demo"
export QM_DATA_DIR="$demo/data" QM_CONFIG_DIR="$demo/config"
cli="$build/bin/quillmarten-cli"
sim="$build/bin/quillmarten-fwsim"

"$cli" --version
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
                      printf "%s\t   %-8s %-15s -> %-15s %-22s in %10s B/s  out %10s B/s\n",
                             $26, $2, $10, $18, $6, $26, $28 }' |
        sort -t "$(printf '\t')" -k1,1 -n -r | head -n 5 | cut -f 2
done

echo
echo "== Debug log: $QM_DATA_DIR/QuillmartenDebug.txt (last lines)"
tail -n 6 "$QM_DATA_DIR/QuillmartenDebug.txt"
