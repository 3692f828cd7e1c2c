#!/usr/bin/env bash
# Prints how the size of the transposition table bears on the speed of a new engine's first
# search: nodes/s of "go depth 12" from the start position with Hash 16, 128 and 512 MiB,
# and the ratio of 128 and 512 to 16. A figure, not a test: the goal is at least 0.85 for
# both, that is a large table costing the first search little more than a small one. Also
# printed, for each round: how long "uci" takes to answer, and how long "isready" takes after
# "setoption name Hash value 1024" and after "ucinewgame" at that size.
#   tools/hash_speed.sh [korvane] [rounds (3)]
#
# Each search runs in a process of its own, started for it, after "uci", "setoption name
# Hash value N" and "isready": the first search of a process is the one that would meet
# memory the system has not supplied yet. The node counts of the sizes differ by a few nodes
# at most, so the ratios compare time. "time" is the engine's own clock; the processor time the
# process used for the search is read as well (from /proc, in 10 ms ticks), as the machine
# may be shared, and "cpu nps" divides by it. The sizes take turns, round after round, and
# each size's figures are those of its round with the best cpu nps.
set -euo pipefail

korvane=${1:-build/release/korvane}
rounds=${2:-3}
depth=12
sizes=(16 128 512)
large_mib=1024

ms_per_tick=$((1000 / $(getconf CLK_TCK)))

if [ ! -x "$korvane" ]; then
    echo "korvane not found at $korvane" >&2
    exit 1
fi

# The value following word `name` in a line of words; empty when absent.
field() {  # name line
    awk -v k="$1" '{ for (i = 1; i < NF; ++i) if ($i == k) { print $(i + 1); exit } }' <<<"$2"
}

# User and system time of a process and all its threads, in milliseconds.
cpu_ms() {  # pid
    local stat
    stat=$(<"/proc/$1/stat")
    stat=${stat##*) }  # the command name may hold blanks; the fields after it do not
    awk -v t="$ms_per_tick" '{ print ($12 + $13) * t }' <<<"$stat"
}

now_us() { echo $(($(date +%s%N) / 1000)); }

# Reads the engine's lines until one that is exactly `line`.
wait_for() {  # line
    local text
    while read -r text <&"${ENGINE[0]}"; do
        [ "${text%$'\r'}" = "$1" ] && return
    done
}

wait_for_bestmove() {
    local text
    while read -r text <&"${ENGINE[0]}"; do
        [[ $text == bestmove* ]] && return
    done
}

start_engine() {
    coproc ENGINE { exec "$korvane" 2>/dev/null; }
}

stop_engine() {
    local pid=$ENGINE_PID
    echo "quit" >&"${ENGINE[1]}"
    wait "$pid" 2>/dev/null || true
}

# One new process, one search. Prints: size, nodes, ms, cpu ms.
search_once() {  # hash_mib
    local line nodes=0 ms=0 cpu_before cpu_after
    start_engine
    echo "uci" >&"${ENGINE[1]}"
    wait_for uciok
    echo "setoption name Hash value $1" >&"${ENGINE[1]}"
    echo "position startpos" >&"${ENGINE[1]}"
    echo "isready" >&"${ENGINE[1]}"
    wait_for readyok
    cpu_before=$(cpu_ms "$ENGINE_PID")
    echo "go depth $depth" >&"${ENGINE[1]}"
    while read -r line <&"${ENGINE[0]}"; do
        case "$line" in
            bestmove*) break ;;
            info*nodes*)
                nodes=$(field nodes "$line")
                ms=$(field time "$line")
                ;;
        esac
    done
    cpu_after=$(cpu_ms "$ENGINE_PID")
    stop_engine
    echo "$1 $nodes ${ms:-0} $((cpu_after - cpu_before))"
}

# Milliseconds from sending `command` (followed by "isready") to "readyok".
time_to_readyok() {  # command
    local begin
    begin=$(now_us)
    echo "$1" >&"${ENGINE[1]}"
    echo "isready" >&"${ENGINE[1]}"
    wait_for readyok
    awk -v us=$(($(now_us) - begin)) 'BEGIN { printf "%.1f", us / 1000 }'
}

# A new process per round: how long "uci" takes, then "isready" after a change to the large
# size, then "ucinewgame" at that size (which empties the table a search has written to).
# Prints: uci ms, isready ms, ucinewgame ms.
set_up_once() {
    local begin uci_ms ready_ms new_game_ms
    begin=$(now_us)
    start_engine
    echo "uci" >&"${ENGINE[1]}"
    wait_for uciok
    uci_ms=$(awk -v us=$(($(now_us) - begin)) 'BEGIN { printf "%.1f", us / 1000 }')
    ready_ms=$(time_to_readyok "setoption name Hash value $large_mib")
    echo "go depth 8" >&"${ENGINE[1]}"
    wait_for_bestmove
    new_game_ms=$(time_to_readyok ucinewgame)
    stop_engine
    echo "$uci_ms $ready_ms $new_game_ms"
}

set_up_records=$(for ((r = 0; r < rounds; ++r)); do set_up_once; done)
echo "start-up and table set-up, one new process per round, milliseconds of each round:"
awk -v mib="$large_mib" '
{ uci = uci " " $1; ready = ready " " $2; new_game = new_game " " $3 }
END {
    printf "  uci after start:                    %s\n", uci
    printf "  isready after setoption Hash %-6s %s\n", mib ":", ready
    printf "  isready after ucinewgame (written): %s\n", new_game
}' <<<"$set_up_records"

records=$(
    for ((r = 0; r < rounds; ++r)); do
        for mib in "${sizes[@]}"; do search_once "$mib"; done
    done
)

echo "go depth $depth from the start position, one new process per search, best of $rounds rounds:"
awk -v order="${sizes[*]}" '
function rate(n, t) { return t > 0 ? n * 1000 / t : 0 }
{
    if (!($1 in nodes) || rate($2, $4) > rate(nodes[$1], cpu[$1])) {
        nodes[$1] = $2; ms[$1] = $3; cpu[$1] = $4
    }
    all[$1] = all[$1] sprintf(" %d", rate($2, $3))
}
END {
    split(order, sizes, " ")
    for (i = 1; i in sizes; ++i) {
        s = sizes[i]
        printf "  Hash %4d  nodes %8d  time %5d ms  nps %8d  cpu %5d ms  cpu nps %8d",
               s, nodes[s], ms[s], rate(nodes[s], ms[s]), cpu[s], rate(nodes[s], cpu[s])
        printf "  (nps each round:%s)\n", all[s]
    }
    base = sizes[1]
    for (i = 2; i in sizes; ++i) {
        s = sizes[i]
        printf "  Hash %4d / Hash %d:  nps %.2f  cpu nps %.2f\n", s, base,
               rate(nodes[s], ms[s]) / rate(nodes[base], ms[base]),
               rate(nodes[s], cpu[s]) / rate(nodes[base], cpu[base])
    }
}' <<<"$records"
