#!/usr/bin/env bash
# Prints the search speed on the five benchmark positions at a fixed depth (12 unless
# given): nodes, time, nodes/s and effective branching factor per position and in total,
# for Korvane (the search_bench tool) and, in the same run, for Debian's glaurung and toga2
# over UCI. A figure, not a test: the goal is Korvane's nodes/s at least that of the faster
# of the two. The machine may be shared, so compare figures of one run only.
#   tools/search_speed.sh [search_bench binary] [glaurung binary] [toga2 binary] [depth]
#
# Each engine searches every position from a fresh game ("ucinewgame") with a 128 MiB hash
# table, one thread and no book. Its figures are those of its last "info" line with a node
# count before "bestmove"; time is the engine's own, so start-up is not counted. Effective
# branching factor, as Korvane reports it: nodes of the last iteration over nodes of the
# one before, from the last node count each engine printed at depths 10, 11 and 12.
set -euo pipefail

search_bench=${1:-build/release/tests/tree_search/search_bench}
glaurung=${2:-/usr/games/glaurung}
toga2=${3:-/usr/games/toga2}
depth=${4:-12}
hash_mib=128

positions=(
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1"
    "r2q2k1/pp1rbppp/4pn2/2P5/1P3B2/6P1/P3QPBP/1R3RK1 w - - 0 1"
    "r4rk1/1bpp1p1p/p2b2p1/1p1P4/3P3q/3QB2P/PPB2PP1/R4RK1 w - - 0 1"
    "r1bqk2r/pp1p1ppp/2n2n2/4p1B1/1b6/2N1PN2/PPP2PPP/R2QKB1R w KQkq - 0 1"
)

row() {  # engine position nodes ms ebf
    awk -v e="$1" -v p="$2" -v n="$3" -v t="$4" -v b="$5" 'BEGIN {
        printf "%-9s %-5s nodes %10d  time %7d ms  nps %9d  ebf %5.2f\n",
               e, p, n, t, (t > 0 ? n * 1000 / t : 0), b }'
}

total_row() {  # engine nodes ms
    awk -v e="$1" -v n="$2" -v t="$3" 'BEGIN {
        printf "%-9s total nodes %10d  time %7d ms  nps %9d\n", e, n, t, (t > 0 ? n * 1000 / t : 0) }'
}

# The value following word `name` in a line of words; empty when absent.
field() {  # name line
    awk -v k="$1" '{ for (i = 1; i < NF; ++i) if ($i == k) { print $(i + 1); exit } }' <<<"$2"
}

# Ratio of the nodes of the last iteration to those of the one before.
ebf() {  # cumulative nodes at depth-2, depth-1, depth
    awk -v a="$1" -v b="$2" -v c="$3" 'BEGIN {
        printf "%.2f", (b > a && c > b) ? (c - b) / (b - a) : 0 }'
}

declare -A speed_nodes speed_ms

korvane_run() {
    if [ ! -x "$search_bench" ]; then
        echo "korvane   search_bench not found at $search_bench (build target search_bench)"
        return
    fi
    local n=0 line nodes ms b total_nodes=0 total_ms=0
    while read -r line; do
        case "$line" in total*) continue ;; esac
        n=$((n + 1))
        nodes=$(field nodes "$line")
        ms=$(field time "$line")
        b=$(field ebf "$line")
        row korvane "#$n" "$nodes" "$ms" "$b"
        total_nodes=$((total_nodes + nodes))
        total_ms=$((total_ms + ms))
    done < <("$search_bench" "$depth")
    total_row korvane "$total_nodes" "$total_ms"
    speed_nodes[korvane]=$total_nodes
    speed_ms[korvane]=$total_ms
}

# One engine process for all positions; options an engine does not know are ignored by it.
uci_run() {  # name binary
    local name=$1 binary=$2
    if [ ! -x "$binary" ]; then
        echo "$name not found at $binary"
        return
    fi
    local line n=0 nodes ms total_nodes=0 total_ms=0 d
    declare -A at_depth
    coproc ENGINE { "$binary" 2>/dev/null; }
    local in=${ENGINE[1]} out=${ENGINE[0]}
    echo "uci" >&"$in"
    echo "setoption name Hash value $hash_mib" >&"$in"
    echo "setoption name Threads value 1" >&"$in"
    echo "setoption name Number of Threads value 1" >&"$in"
    echo "setoption name OwnBook value false" >&"$in"
    for fen in "${positions[@]}"; do
        n=$((n + 1))
        echo "ucinewgame" >&"$in"
        echo "position fen $fen" >&"$in"
        echo "isready" >&"$in"
        while read -r line <&"$out"; do [ "$line" = "readyok" ] && break; done
        echo "go depth $depth" >&"$in"
        nodes=0 ms=0 at_depth=()
        while read -r line <&"$out"; do
            case "$line" in
                bestmove*) break ;;
                info*nodes*)
                    nodes=$(field nodes "$line")
                    ms=$(field time "$line")
                    d=$(field depth "$line")
                    [ -n "$d" ] && at_depth[$d]=$nodes
                    ;;
            esac
        done
        row "$name" "#$n" "$nodes" "${ms:-0}" "$(ebf "${at_depth[$((depth - 2))]:-0}" \
            "${at_depth[$((depth - 1))]:-0}" "${at_depth[$depth]:-0}")"
        total_nodes=$((total_nodes + nodes))
        total_ms=$((total_ms + ${ms:-0}))
    done
    echo "quit" >&"$in"
    wait "$ENGINE_PID" 2>/dev/null || true
    total_row "$name" "$total_nodes" "$total_ms"
    speed_nodes[$name]=$total_nodes
    speed_ms[$name]=$total_ms
}

echo "depth $depth, hash $hash_mib MiB, one thread; positions:"
for i in "${!positions[@]}"; do echo "  #$((i + 1)) ${positions[$i]}"; done
korvane_run
uci_run glaurung "$glaurung"
uci_run toga2 "$toga2"

# Korvane against the faster of the two.
awk -v kn="${speed_nodes[korvane]:-0}" -v kt="${speed_ms[korvane]:-0}" \
    -v gn="${speed_nodes[glaurung]:-0}" -v gt="${speed_ms[glaurung]:-0}" \
    -v tn="${speed_nodes[toga2]:-0}" -v tt="${speed_ms[toga2]:-0}" 'BEGIN {
    k = kt > 0 ? kn * 1000 / kt : 0
    g = gt > 0 ? gn * 1000 / gt : 0
    t = tt > 0 ? tn * 1000 / tt : 0
    best = g > t ? g : t
    name = g > t ? "glaurung" : "toga2"
    if (best > 0)
        printf "korvane nps %d = %.2f x %s (%d)\n", k, k / best, name, best
}'
