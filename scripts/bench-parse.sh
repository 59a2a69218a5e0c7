#!/bin/sh
# Parse speed on generated million-session captures: two tracked polls per firewall type,
# each poll's parse time side by side with `wc -l` reading the same file, and peak memory.
# RUNS=n measures each capture n times (the machine is shared: compare the best ratios).
# IPV6_SHARE=p makes p percent of the sessions IPv6 ones (the simulator's default without it;
# 0 for the IPv4-only figures of earlier runs).
# Then what the poll costs before any parsing: reading the capture as the parser does, and
# the fresh memory of the first poll's live list (qm_parse_floor_bench), with their ratios;
# for the ASA 8 capture also the parse alone, without tracking (the parse thread's share).
set -eu
bin=${1:-build-bench/bin}
floor_bench=$(dirname "$bin")/bench/qm_parse_floor_bench
sessions=${SESSIONS:-1000000}
runs=${RUNS:-1}
share=${IPV6_SHARE:+--ipv6-share $IPV6_SHARE}
work=$(mktemp -d "${TMPDIR:-/tmp}/qm-bench-parse.XXXXXX")
trap 'rm -rf "$work"' EXIT
export QM_DATA_DIR="$work/data" QM_CONFIG_DIR="$work/config"

millis() { date +%s%3N; }

for personality in fortigate asa8; do
    case $personality in
        fortigate) firewall=fortigate; capture=UnitSession.txt; variable=QM_BENCH_FORTIGATE_CAPTURE
                   floors='BM_ReadFortiGateCaptureWithKeywords|BM_FreshMemory' ;;
        *) firewall=cisco; capture=PIXConnection.txt; variable=QM_BENCH_CISCO_CAPTURE
           floors='BM_ReadCiscoCaptureLines|BM_ParseCiscoVersion8Lines|BM_FreshMemory' ;;
    esac
    # shellcheck disable=SC2086 # $share is an option and its value, or nothing
    "$bin/quillmarten-fwsim" generate --firewall "$personality" --sessions "$sessions" --polls 2 --seed 7 \
        $share --out "$work/$personality" > /dev/null
    file="$work/$personality/poll-1/$capture"
    size_mb=$(( $(stat -c %s "$file") / 1048576 ))
    wc -l "$file" > /dev/null  # warm the page cache for both readers
    run=1
    while [ "$run" -le "$runs" ]; do
        start=$(millis); wc -l "$file" > /dev/null; wc_ms=$(( $(millis) - start ))
        echo "== $personality: $sessions sessions, $size_mb MiB per poll; wc -l: $wc_ms ms (run $run of $runs)"
        "$bin/quillmarten-cli" parse --firewall "$firewall" --dir "$work/$personality/poll-1" \
            --dir "$work/$personality/poll-2" --interval 5 --timing 2>&1 >/dev/null |
            while read -r line; do
                echo "   $line"
                case $line in
                    poll*) ms=$(echo "$line" | sed 's/.* in \([0-9]*\) ms/\1/')
                           echo "   ratio to wc -l: $(awk "BEGIN { printf \"%.2f\", $ms / ($wc_ms > 0 ? $wc_ms : 1) }")" ;;
                esac
            done
        run=$((run + 1))
    done
    if [ -x "$floor_bench" ]; then
        start=$(millis); wc -l "$file" > /dev/null; wc_ms=$(( $(millis) - start ))
        echo "   floors beside wc -l: $wc_ms ms"
        env "$variable=$file" "$floor_bench" --benchmark_filter="$floors" 2>/dev/null |
            awk -v wc="$wc_ms" '/^BM_/ { printf "   %-50s %6.0f ms  ratio to wc -l: %.2f\n", $1, $2, $2 / (wc > 0 ? wc : 1) }'
    fi
    rm -rf "$work/$personality"
done
