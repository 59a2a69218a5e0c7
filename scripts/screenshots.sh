#!/bin/sh
# Pictures of the Global Settings pages and of each editor for the user guide, taken
# offscreen into docs/screenshots/ from a throw-away data and settings folder holding a
# sample connection, filter and alert profile (the defaults to load) and mail settings.
#   scripts/screenshots.sh [BUILD-FOLDER]   (default build; needs bin/quillmarten and
#                                            bin/quillmarten-cli in it)
set -eu
build=$(cd "${1:-build}" && pwd)
cd "$(dirname "$0")/.."
cli="$build/bin/quillmarten-cli"
window="$build/bin/quillmarten"
for program in "$cli" "$window"; do
    [ -x "$program" ] || { echo "screenshots.sh: $program is missing; build it first" >&2; exit 1; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/qm-screenshots.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export QM_DATA_DIR="$scratch/data" QM_CONFIG_DIR="$scratch/config"

"$cli" filter set "Web traffic" --filter-dst "198.51.100.0/24" --filter-port "80 443" --filter-proto 6 \
    --filter-dir 0 --summary 3 --sort 78 --descending --view advanced
"$cli" alert set "Busy uplink" --in-kbps 50000 --in-duration 60 --out-kbps 20000 --out-duration 60 \
    --sessions 10000 --sessions-duration 30
# The password goes in on standard input, as it always does.
echo "lab-sample-password" | "$cli" profile set "Lab FortiGate" --firewall fortigate --address 192.0.2.1 \
    --protocol ssh --login admin --password-stdin --record-interval 10 --auto-reconnect 1 \
    --external-interfaces "wan1 wan2" --session-filter-profile "Web traffic" --alert-profile "Busy uplink"
"$cli" config set DefaultProfile "Lab FortiGate"
"$cli" config set DefaultSessionFilterProfile "Web traffic"
"$cli" config set DefaultAlertProfile "Busy uplink"
"$cli" config set SMTPServer mail.example.net:587
"$cli" config set SMTPEmailFrom quillmarten@example.net
"$cli" config set SMTPEmailTo noc@example.net

mkdir -p docs/screenshots
QT_QPA_PLATFORM=offscreen "$window" --dialog-screenshots docs/screenshots
