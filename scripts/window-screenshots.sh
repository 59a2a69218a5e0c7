#!/bin/sh
# Pictures of the main window for the user guide, taken offscreen into docs/ from a
# throw-away data and settings folder: the window connected to a simulated FortiGate (as
# `make demo` shows it, with the pointer on a graph, with a clicked point shown once, with a
# quick find in force) and the replay of what it recorded.
#   scripts/window-screenshots.sh [BUILD-FOLDER]   (default build; needs bin/quillmarten,
#                                                   bin/quillmarten-cli, bin/quillmarten-fwsim)
set -eu
build=$(cd "${1:-build}" && pwd)
cd "$(dirname "$0")/.."
cli="$build/bin/quillmarten-cli"
sim="$build/bin/quillmarten-fwsim"
window="$build/bin/quillmarten"
for program in "$cli" "$sim" "$window"; do
    [ -x "$program" ] || { echo "window-screenshots.sh: $program is missing; build it first" >&2; exit 1; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/qm-window-screenshots.XXXXXX")
sim_pid=""
trap '[ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; rm -rf "$scratch"' EXIT
export QM_DATA_DIR="$scratch/data" QM_CONFIG_DIR="$scratch/config"

: > "$scratch/ports.txt"
"$sim" serve --firewall fortigate --ssh-port 0 --user admin --password demo --sessions 3000 --time-scale 2 \
    --host-key "$scratch/host-key" > "$scratch/ports.txt" 2>&1 &
sim_pid=$!
port=""
for _ in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do
    port=$(sed -n 's/^ssh 127.0.0.1:\([0-9]*\)$/\1/p' "$scratch/ports.txt" || true)
    [ -n "$port" ] && break
    sleep 0.5
done
[ -n "$port" ] || { echo "window-screenshots.sh: the simulator did not start" >&2; exit 1; }
# "Demo" as `make demo` stores it; "Lab" polls every second, so a minute fills the graphs.
for profile in "Demo 5" "Lab 1"; do
    set -- $profile
    echo demo | "$cli" profile set "$1" --firewall fortigate --address 127.0.0.1 --port "$port" --login admin \
        --password-stdin --auto-connect 1 --record-interval "$2" > /dev/null
done

mkdir -p docs/screenshots
shot() {
    file=$1
    shift
    QT_QPA_PLATFORM=offscreen "$window" --screenshot "$file" "$@"
    echo "$file"
}
shot docs/quillmarten-window.png --profile Demo --screenshot-after 30
shot docs/screenshots/window-live.png --profile Lab --screenshot-after 60 --screenshot-scene hover
shot docs/screenshots/window-time-point.png --profile Lab --screenshot-after 60 --screenshot-scene time-point
shot docs/screenshots/window-quick-find.png --profile Lab --screenshot-after 30 --screenshot-scene find=203.0.113.10
# What "Lab" recorded, replayed without a connection from ten seconds before the end of its
# first run, so that the stretch between two runs shows as the gap it is.
from=$(find "$QM_DATA_DIR/RecordedData" -path '*Lab*' -name '*.qmr' | sort | sed -n 50p)
shot docs/screenshots/window-replay.png "$from" --screenshot-after 30
