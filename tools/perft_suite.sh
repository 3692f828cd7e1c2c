#!/usr/bin/env bash
# Checks a perft binary against an EPD suite whose lines read "FEN ;D1 n ;D2 n ...":
# every depth whose expected count is within the node budget is run and compared.
# Needs nothing but bash, so it also checks builds that cannot run the unit tests
# (the 32-bit one).
#   tools/perft_suite.sh <perft binary> <epd file> <max nodes>
set -euo pipefail

if [ $# -ne 3 ]; then
    echo "usage: $0 <perft binary> <epd file> <max nodes>" >&2
    exit 2
fi
perft=$1
epd=$2
max_nodes=$3
if [ ! -r "$epd" ]; then
    echo "$0: cannot read the perft suite $epd" >&2
    exit 2
fi

checked=0
failed=0
while IFS= read -r line || [ -n "$line" ]; do
    case "$line" in '' | '#'*) continue ;; esac
    fen=${line%%;*}
    fen=${fen%"${fen##*[![:space:]]}"}
    IFS=';' read -ra fields <<<"${line#*;}"
    for field in "${fields[@]}"; do
        read -r depth_tag expected <<<"$field"
        depth=${depth_tag#D}
        if [ "$expected" -gt "$max_nodes" ]; then
            break
        fi
        checked=$((checked + 1))
        # The count is the last line of standard output; timing goes to standard error.
        if ! output=$("$perft" "$fen" "$depth" 2>/dev/null); then
            output="(perft failed)"
        fi
        actual=${output##*$'\n'}
        if [ "$actual" != "$expected" ]; then
            failed=$((failed + 1))
            echo "FAIL depth $depth: expected $expected, got $actual: $fen"
        fi
    done
done <"$epd"

echo "perft suite: $checked counts checked, $failed wrong"
[ "$checked" -gt 0 ] && [ "$failed" -eq 0 ]
