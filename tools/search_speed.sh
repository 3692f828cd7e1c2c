#!/usr/bin/env bash
# Prints the search speed on the five benchmark positions at a fixed depth: nodes, time,
# nodes/s and effective branching factor per position and in total, for Korvane and, in the
# same run, for Debian's glaurung and toga2. A figure, not a test: the goal is Korvane's
# nodes/s at least that of the faster of the two.
#   tools/search_speed.sh [korvane] [glaurung] [toga2] [depth (12)] [rounds (3)]
#
# All three are driven alike over UCI: one process per engine and round, and for each
# position "ucinewgame", "position fen", "go depth", with a 128 MiB hash table, one thread
# and no book. The figures of a position are those of the engine's last "info" line with a
# node count before "bestmove"; "time" is the engine's own clock, so start-up is not
# counted. Effective branching factor, as Korvane's bench reports it: nodes of the last
# iteration over nodes of the one before, from the last node count printed at each of the
# last three depths.
#
# The machine may be shared. A busy neighbour stretches the clock time of whichever engine
# runs at that moment, and short searches are hit harder, so the processor time the engine
# process used for each search is read as well (from /proc, in 10 ms ticks) and "cpu nps"
# divides by it. The engines take turns, round after round, and each position's figures are
# those of the engine's round with the best cpu nps; compare figures of one run only. At
# depth 12 Korvane's node counts must add up to its bench signature, 8,476,484.
set -euo pipefail

korvane=${1:-build/release/korvane}
glaurung=${2:-/usr/games/glaurung}
toga2=${3:-/usr/games/toga2}
depth=${4:-12}
rounds=${5:-3}
hash_mib=128
bench_signature=8476484

# The engine's bench positions (BenchPositions in protocol/bench.h).
positions=(
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1"
    "r2q2k1/pp1rbppp/4pn2/2P5/1P3B2/6P1/P3QPBP/1R3RK1 w - - 0 1"
    "r4rk1/1bpp1p1p/p2b2p1/1p1P4/3P3q/3QB2P/PPB2PP1/R4RK1 w - - 0 1"
    "r1bqk2r/pp1p1ppp/2n2n2/4p1B1/1b6/2N1PN2/PPP2PPP/R2QKB1R w KQkq - 0 1"
)

ms_per_tick=$((1000 / $(getconf CLK_TCK)))

# The value following word `name` in a line of words; empty when absent.
field() {  # name line
    awk -v k="$1" '{ for (i = 1; i < NF; ++i) if ($i == k) { print $(i + 1); exit } }' <<<"$2"
}

# Ratio of the nodes of the last iteration to those of the one before.
ebf() {  # cumulative nodes at depth-2, depth-1, depth
    awk -v a="$1" -v b="$2" -v c="$3" 'BEGIN {
        printf "%.2f", (b > a && c > b) ? (c - b) / (b - a) : 0 }'
}

# User and system time of a process and all its threads, in milliseconds.
cpu_ms() {  # pid
    local stat
    stat=$(<"/proc/$1/stat")
    stat=${stat##*) }  # the command name may hold blanks; the fields after it do not
    awk -v t="$ms_per_tick" '{ print ($12 + $13) * t }' <<<"$stat"
}

# One engine process for all positions; options an engine does not know are ignored by it.
# Prints one record per position: engine, position number, nodes, ms, cpu ms, ebf.
uci_run() {  # name binary
    local name=$1 binary=$2 line n=0 nodes ms d cpu_before cpu_after
    declare -A at_depth
    coproc ENGINE { exec "$binary" 2>/dev/null; }
    local in=${ENGINE[1]} out=${ENGINE[0]} pid=$ENGINE_PID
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
        cpu_before=$(cpu_ms "$pid")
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
        cpu_after=$(cpu_ms "$pid")
        echo "$name $n $nodes ${ms:-0} $((cpu_after - cpu_before)) $(ebf \
            "${at_depth[$((depth - 2))]:-0}" "${at_depth[$((depth - 1))]:-0}" \
            "${at_depth[$depth]:-0}")"
    done
    echo "quit" >&"$in"
    wait "$pid" 2>/dev/null || true
}

echo "depth $depth, hash $hash_mib MiB, one thread, best of $rounds rounds; positions:"
for i in "${!positions[@]}"; do echo "  #$((i + 1)) ${positions[$i]}"; done

names=()
binaries=()
for entry in "korvane|$korvane" "glaurung|$glaurung" "toga2|$toga2"; do
    if [ -x "${entry#*|}" ]; then
        names+=("${entry%%|*}")
        binaries+=("${entry#*|}")
    else
        echo "${entry%%|*} not found at ${entry#*|}"
    fi
done

records=$(
    for ((r = 0; r < rounds; ++r)); do
        for i in "${!names[@]}"; do uci_run "${names[$i]}" "${binaries[$i]}"; done
    done
)

# Per engine and position the round with the best cpu nps, then the totals and Korvane
# against the faster of the other two.
awk -v order="${names[*]}" -v signature="$bench_signature" -v depth="$depth" '
function rate(n, t) { return t > 0 ? n * 1000 / t : 0 }
{
    key = $1 SUBSEP $2
    if (!(key in nodes) || rate($3, $5) > rate(nodes[key], cpu[key])) {
        nodes[key] = $3; ms[key] = $4; cpu[key] = $5; ebf[key] = $6
    }
    if ($2 > count) count = $2
}
END {
    split(order, names, " ")
    for (i = 1; i in names; ++i) {
        e = names[i]; tn = 0; tt = 0; tc = 0
        for (p = 1; p <= count; ++p) {
            key = e SUBSEP p
            printf "%-9s #%d    nodes %9d  time %6d ms  nps %8d  cpu %6d ms  cpu nps %8d  ebf %5.2f\n",
                   e, p, nodes[key], ms[key], rate(nodes[key], ms[key]), cpu[key],
                   rate(nodes[key], cpu[key]), ebf[key]
            tn += nodes[key]; tt += ms[key]; tc += cpu[key]
        }
        printf "%-9s total nodes %9d  time %6d ms  nps %8d  cpu %6d ms  cpu nps %8d\n",
               e, tn, tt, rate(tn, tt), tc, rate(tn, tc)
        wall[e] = rate(tn, tt); speed[e] = rate(tn, tc); total[e] = tn
    }
    if ("korvane" in total && depth == 12 && total["korvane"] != signature)
        printf "WARNING: korvane counted %d nodes, its bench signature is %d\n",
               total["korvane"], signature
    best = 0
    for (e in speed) if (e != "korvane" && speed[e] > best) { best = speed[e]; rival = e }
    if ("korvane" in speed && best > 0)
        printf "korvane cpu nps %d = %.2f x %s (%d); clock nps %d = %.2f x %s (%d)\n",
               speed["korvane"], speed["korvane"] / best, rival, best,
               wall["korvane"], wall["korvane"] / wall[rival], rival, wall[rival]
}' <<<"$records"
