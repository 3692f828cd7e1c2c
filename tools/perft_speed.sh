#!/usr/bin/env bash
# Prints the perft speed (nodes/s) of korvane-perft and of Debian's stockfish ("go perft")
# on the start position (depth 6) and Kiwipete (depth 5), in one run. A figure, not a
# test: the goal is Korvane at least as fast as stockfish.
#   tools/perft_speed.sh [korvane-perft binary] [stockfish binary]
set -euo pipefail

korvane=${1:-build/release/korvane-perft}
stockfish=${2:-/usr/games/stockfish}

positions=(
    "start position|rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1|6"
    "Kiwipete|r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1|5"
)

now_ns() { date +%s%N; }

rate() {  # nodes, nanoseconds
    awk -v n="$1" -v t="$2" 'BEGIN { printf "%.1f M nodes/s", n / (t / 1e9) / 1e6 }'
}

# One stockfish process; the clock runs from "go perft" to its "Nodes searched" line, so
# start-up and network loading are not counted.
stockfish_perft() {  # fen depth -> "nodes nanoseconds"
    local fen=$1 depth=$2 line start end
    coproc SF { "$stockfish"; }
    echo "uci" >&"${SF[1]}"
    echo "position fen $fen" >&"${SF[1]}"
    echo "isready" >&"${SF[1]}"
    while read -r line <&"${SF[0]}"; do [ "$line" = "readyok" ] && break; done
    start=$(now_ns)
    echo "go perft $depth" >&"${SF[1]}"
    while read -r line <&"${SF[0]}"; do
        case "$line" in "Nodes searched:"*) break ;; esac
    done
    end=$(now_ns)
    echo "quit" >&"${SF[1]}"
    wait "$SF_PID" 2>/dev/null || true
    echo "${line#Nodes searched: } $((end - start))"
}

for entry in "${positions[@]}"; do
    IFS='|' read -r name fen depth <<<"$entry"
    # korvane-perft reports its own counting time on stderr ("time <seconds> s, ..."),
    # so table building at start-up is left out as it is for stockfish.
    output=$("$korvane" "$fen" "$depth" 2>&1)
    nodes=$(tail -n 1 <<<"$output")
    ns=$(awk '/^time / { printf "%.0f", $2 * 1e9 }' <<<"$output")
    echo "korvane-perft  $name depth $depth: $nodes nodes, $(rate "$nodes" "$ns")"
    if [ -x "$stockfish" ]; then
        read -r sf_nodes sf_ns < <(stockfish_perft "$fen" "$depth")
        echo "stockfish      $name depth $depth: $sf_nodes nodes, $(rate "$sf_nodes" "$sf_ns")"
    else
        echo "stockfish      not found at $stockfish"
    fi
done
