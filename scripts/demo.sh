#!/bin/sh
# The demo: start the monitor's command-line front end on a data and settings folder of
# its own under the build tree, with the shipped default configuration.
set -eu
build=${1:-build}
demo="$build/demo"
mkdir -p "$demo"
export QM_DATA_DIR="$demo/data" QM_CONFIG_DIR="$demo/config"
cli="$build/bin/quillmarten-cli"

"$cli" --version
echo
echo "== Effective configuration ($QM_DATA_DIR)"
"$cli" config
echo
echo "== Debug log: $QM_DATA_DIR/QuillmartenDebug.txt (last lines)"
tail -n 12 "$QM_DATA_DIR/QuillmartenDebug.txt"
