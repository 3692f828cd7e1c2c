#!/usr/bin/env bash
# Plays games between Korvane builds and other UCI engines through fastchess: a fixed number
# of games, a gauntlet, or a sequential probability ratio test (SPRT). A development tool;
# nothing else in the project needs it.
#
#   tools/match.sh [options] ENGINE ENGINE [ENGINE ...]
#
# ENGINE is NAME[:PATH][:Option=Value ...], the parts separated by colons:
#   glaurung, toga2, ethereal, stockfish   Debian's engines (apt-get install glaurung toga2
#                                          ethereal-chess stockfish), one thread, no own book
#   any other NAME                         a Korvane build at PATH (default
#                                          build/release/korvane), named NAME in the results
# for example  modern:build/release/korvane:SearchStyle=Modern  or  base:/tmp/base/korvane.
# With more than two engines the first plays a gauntlet against the others.
#
# Options:
#   --tc TC              time control, fastchess syntax (default 10+0.1); or --nodes N
#   --games N            games per pairing, rounded up to pairs (default 200)
#   --sprt ELO0 ELO1     SPRT between the first two engines, alpha = beta = 0.05 (logistic
#                        Elo: "--sprt 0 5" to accept an improvement, "--sprt -5 0" for a
#                        simplification); games then default to 20000, the test's own bound
#   --concurrency N      games at once (default 2; one thread per engine)
#   --out DIR            where the PGN and the log go (default build/matches/<time>)
#
# Every game starts from an opening of tests/data/8moves_v3_5k.epd, chosen at random, and is
# played twice with colours swapped; each engine gets Hash 64. fastchess is taken from the
# FASTCHESS environment variable, or from PATH. To get it: fastchess is an MIT-licensed match
# manager by Disservin; build it from its source with make and point FASTCHESS at the binary.
# After the games, tools/pgn_stats.py prints each engine's time and depth per move.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

tc=10+0.1
nodes=
games=200
sprt=()
concurrency=2
out=

usage() { sed -n '2,30p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }

while [ $# -gt 0 ]; do
    case $1 in
    --tc) tc=$2; shift 2 ;;
    --nodes) nodes=$2; shift 2 ;;
    --games) games=$2; shift 2 ;;
    --sprt) sprt=(-sprt "elo0=$2" "elo1=$3" alpha=0.05 beta=0.05 model=logistic); shift 3 ;;
    --concurrency) concurrency=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    -h | --help) usage ;;
    -*) echo "unknown option $1" >&2; usage ;;
    *) break ;;
    esac
done
[ $# -ge 2 ] || usage

fastchess=${FASTCHESS:-$(command -v fastchess || true)}
if [ -z "$fastchess" ] || [ ! -x "$fastchess" ]; then
    echo "fastchess not found: set FASTCHESS to the fastchess binary (an MIT-licensed UCI" >&2
    echo "match manager by Disservin; build it from its source with make)" >&2
    exit 2
fi

openings=tests/data/8moves_v3_5k.epd
[ -f "$openings" ] || { echo "cannot read $openings" >&2; exit 2; }
openings=$(realpath "$openings")

# fastchess arguments for one engine.
engine_args() {  # NAME[:PATH][:Option=Value ...]
    local IFS=:
    read -r -a parts <<<"$1"
    local name=${parts[0]} path= i=1 extra=()
    case $name in
    glaurung) path=/usr/games/glaurung; extra=(option.Threads=1 option.OwnBook=false) ;;
    toga2) path=/usr/games/toga2; extra=(option.OwnBook=false) ;;
    ethereal) path=/usr/games/ethereal-chess; extra=(option.Threads=1) ;;
    stockfish) path=/usr/games/stockfish; extra=(option.Threads=1) ;;
    *)
        path=build/release/korvane
        if [ ${#parts[@]} -gt 1 ] && [[ ${parts[1]} != *=* ]]; then
            path=${parts[1]}
            i=2
        fi
        ;;
    esac
    for ((; i < ${#parts[@]}; ++i)); do
        extra+=("option.${parts[i]}")
    done
    if [ ! -x "$path" ]; then
        echo "engine $name: $path is not an executable" >&2
        exit 2
    fi
    printf '%s\n' -engine "cmd=$(realpath "$path")" "name=$name" "${extra[@]}"
}

args=()
for entry in "$@"; do
    mapfile -t engine < <(engine_args "$entry")
    [ ${#engine[@]} -gt 0 ] || exit 2
    args+=("${engine[@]}")
done
if [ $# -gt 2 ]; then
    args+=(-tournament gauntlet -seeds 1)
fi
if [ ${#sprt[@]} -gt 0 ] && [ "$games" = 200 ]; then
    games=20000
fi
limit=(tc="$tc")
if [ -n "$nodes" ]; then
    limit=(tc=inf nodes="$nodes")
fi

out=${out:-build/matches/$(date +%Y%m%d-%H%M%S)}
mkdir -p "$out"
out=$(realpath "$out")
echo "games, log and PGN: $out"
# fastchess leaves its configuration file in the directory it runs in.
(cd "$out" && "$fastchess" "${args[@]}" \
    -each proto=uci "${limit[@]}" option.Hash=64 \
    -rounds $(((games + 1) / 2)) -repeat -concurrency "$concurrency" \
    -openings file="$openings" format=epd order=random \
    "${sprt[@]}" -recover \
    -pgnout file="$out/games.pgn" 2>&1) | tee "$out/log.txt"
python3 tools/pgn_stats.py "$out/games.pgn" "$out/log.txt"
