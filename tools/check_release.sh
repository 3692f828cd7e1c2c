#!/usr/bin/env bash
# Checks the programs that "make release" collects. Each one must answer "uci" and
# "isready", play a legal move for "go depth 8" and for "go movetime 500" from a few
# positions, and quit when told; every build must count the same "bench" nodes and reach the
# same best moves, and in the Modern style the same network scores ("eval") of the positions
# below. The Windows programs run under wine: the 64-bit loader for x86-64, the
# 32-bit one (Debian: wine32:i386) for x86. On a kernel that cannot run 32-bit x86
# programs, the 32-bit Linux program runs under qemu-i386 (Debian: qemu-user) and the 32-bit
# Windows one cannot run. A program whose runner is missing is skipped with a message; a
# program that is missing fails.
#
# "go" and "bench" arrived in the engine after this script: the first program checked
# decides whether the engine answers them (a "go depth 1" that prints nothing within a
# while, a "bench" that prints no total before "readyok"); if it does, every other program
# must answer them too.
#
# Legality is judged by Debian's stockfish ("go perft 1"), or, without it, by the perft
# tool's --divide list.
#   tools/check_release.sh [dist directory] [platform ...]
# Platforms: linux-x86-64 linux-x86 windows-x86-64 windows-x86 (default: all four).
# Environment: STOCKFISH, KORVANE_PERFT (default build/release/korvane-perft), WINE64,
# WINE32, QEMU_I386, WINEPREFIX (default: a prefix of its own beside the dist directory).
set -uo pipefail

dist=${1:-build/dist}
shift $(($# > 0 ? 1 : 0))
platforms=("$@")
[ ${#platforms[@]} -gt 0 ] || platforms=(linux-x86-64 linux-x86 windows-x86-64 windows-x86)

stockfish=${STOCKFISH:-$(command -v stockfish || echo /usr/games/stockfish)}
perft=${KORVANE_PERFT:-build/release/korvane-perft}
wine64=${WINE64:-$(command -v wine64 || echo /usr/lib/wine/wine64)}
# Debian's "wine" script falls back to the 64-bit loader, which cannot run a 32-bit program.
wine32=${WINE32:-/usr/lib/wine/wine}
qemu_i386=${QEMU_I386:-$(command -v qemu-i386 || echo /usr/bin/qemu-i386)}
export WINEPREFIX=${WINEPREFIX:-$(cd "$dist/.." 2>/dev/null && pwd)/wine}
export WINEDEBUG=${WINEDEBUG:--all}
# No prompts for the .NET and HTML runtimes, which a console program never needs.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

# The first wine start builds the prefix, which takes a while.
startup_timeout_s=180
depth_timeout_s=120
movetime_timeout_s=30
go_probe_timeout_s=15
bench_timeout_s=1200
quit_timeout_s=20

start_fen="rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
positions=(
    "$start_fen"
    "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1"
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"
    "8/8/8/8/8/4k3/3p4/5K2 b - - 0 1"
)

passed=0
failed=0
skipped=0
pass() { passed=$((passed + 1)); echo "ok    $platform: $*"; }
fail() { failed=$((failed + 1)); echo "FAIL  $platform: $*"; }
skip() { skipped=$((skipped + 1)); echo "skip  $platform: $*"; }

go_answered=unknown
bench_answered=unknown
# The first program's bench signature and platform, by search style.
declare -A bench_reference=()
declare -A bench_reference_platform=()
figures=()

work=$(mktemp -d)
engine_pid=""
trap 'stop_engine; rm -rf "$work"' EXIT

# --- talking to one engine over two pipes ---------------------------------------------

start_engine() {  # command...
    rm -f "$work/in" "$work/out"
    mkfifo "$work/in" "$work/out"
    "$@" <"$work/in" >"$work/out" 2>"$work/stderr" &
    engine_pid=$!
    exec {to_engine}>"$work/in" {from_engine}<"$work/out"
}

stop_engine() {
    [ -n "$engine_pid" ] || return 0
    exec {to_engine}>&- {from_engine}<&-
    kill "$engine_pid" 2>/dev/null
    wait "$engine_pid" 2>/dev/null
    engine_pid=""
}

send() { printf '%s\n' "$*" >&"$to_engine" 2>/dev/null; }

# Reads lines until one starts with the prefix; the line is left in $reply and every line
# read in $lines_read. Fails on timeout or when the engine's output ends.
expect() {  # prefix timeout_s
    local prefix=$1 deadline=$((SECONDS + $2)) line
    lines_read=()
    while [ "$SECONDS" -lt "$deadline" ]; do
        IFS= read -r -t "$((deadline - SECONDS))" line <&"$from_engine" || return 1
        line=${line%$'\r'}
        lines_read+=("$line")
        if [[ $line == "$prefix"* ]]; then
            reply=$line
            return 0
        fi
    done
    return 1
}

# --- legality ---------------------------------------------------------------------------

legal_moves() {  # fen [move]
    local fen=$1 moves=${2:+ moves $2}
    if [ -x "$stockfish" ]; then
        printf 'position fen %s%s\ngo perft 1\nquit\n' "$fen" "$moves" | "$stockfish" 2>/dev/null \
            | sed -n 's/^\([a-h][1-8][a-h][1-8][qrbn]\{0,1\}\): 1$/\1/p'
    elif [ -z "$moves" ]; then
        "$perft" --divide "$fen" 1 2>/dev/null | sed -n 's/^\([a-h][1-8][a-h][1-8][qrbn]\{0,1\}\): .*/\1/p'
    fi
}

is_legal() {  # fen [moves before] move
    local fen=$1 before=$2 move=$3
    legal_moves "$fen" "$before" | grep -qx -- "$move"
}

# "bestmove <move> [ponder <move>]": the move must be legal, and so must the ponder move
# after it when the oracle can play moves (stockfish).
check_bestmove() {  # fen what
    local fen=$1 what=$2 best ponder
    read -r _ best _ ponder <<<"$reply"
    if ! is_legal "$fen" "" "$best"; then
        fail "$what: illegal best move in \"$reply\" ($fen)"
        return
    fi
    if [ -n "$ponder" ] && [ -x "$stockfish" ] && ! is_legal "$fen" "$best" "$ponder"; then
        fail "$what: illegal ponder move in \"$reply\" ($fen)"
        return
    fi
    pass "$what: $reply"
}

# --- the checks -------------------------------------------------------------------------

check_handshake() {
    send uci
    if ! expect "id name Korvane" "$startup_timeout_s" || ! expect uciok 10; then
        fail "no identification and uciok for \"uci\"$(stderr_tail)"
        return 1
    fi
    send isready
    if ! expect readyok 10; then
        fail "no readyok for \"isready\""
        return 1
    fi
    pass "answers uci and isready"
}

# Until the engine searches, "go" is an unknown word and gets no answer at all.
probe_go() {
    send "position startpos"
    send "go depth 1"
    if expect bestmove "$go_probe_timeout_s"; then
        go_answered=yes
        check_bestmove "$start_fen" "go depth 1"
    elif [ ${#lines_read[@]} -eq 0 ]; then
        go_answered=no
        skip "the engine does not answer \"go\" yet: search checks skipped"
    else
        go_answered=yes
        fail "\"go depth 1\" printed lines but no bestmove"
        return 1
    fi
}

check_searches() {
    local fen
    for fen in "${positions[@]}"; do
        send "position fen $fen"
        send "go depth 8"
        if ! expect bestmove "$depth_timeout_s"; then
            fail "no bestmove for \"go depth 8\" ($fen)"
            return 1
        fi
        check_bestmove "$fen" "go depth 8"
        send "go movetime 500"
        if ! expect bestmove "$movetime_timeout_s"; then
            fail "no bestmove for \"go movetime 500\" ($fen)"
            return 1
        fi
        check_bestmove "$fen" "go movetime 500"
    done
}

# The node counts, scores and best moves of the result lines, without the timing figures.
bench_signature() {
    local line
    for line in "${lines_read[@]}"; do
        case "$line" in
            "position: "*) sed -E 's/  (nps|time)=[^ ]*//g' <<<"$line" ;;
            "nodes:"*) echo "$line" ;;
        esac
    done
}

# check_bench STYLE: bench in the search style STYLE (Classic or Modern) must print what the
# first program printed in that style.
check_bench() {
    local style=$1
    send "setoption name SearchStyle value $style"
    send bench
    send isready
    if ! expect readyok "$bench_timeout_s"; then
        fail "no readyok after \"bench\" ($style)"
        return 1
    fi
    local signature total nps
    signature=$(bench_signature)
    total=$(sed -n 's/^nodes: *\t*//p' <<<"$signature")
    if [ -z "$total" ]; then
        if [ "$bench_answered" = yes ]; then
            fail "\"bench\" printed no node total ($style)"
        else
            bench_answered=no
            skip "the engine has no \"bench\" yet: bench comparison skipped"
        fi
        return
    fi
    bench_answered=yes
    nps=$(printf '%s\n' "${lines_read[@]}" | sed -n 's/^nps: *\t*//p')
    figures+=("bench $style $platform: $total nodes, $nps nodes/s${runner[0]:+ (under ${runner[0]##*/})}")
    if [ -z "${bench_reference[$style]:-}" ]; then
        bench_reference[$style]=$signature
        bench_reference_platform[$style]=$platform
        pass "bench ($style) counts $total nodes"
    elif [ "$signature" = "${bench_reference[$style]}" ]; then
        pass "bench ($style) counts $total nodes, as ${bench_reference_platform[$style]} does"
    else
        fail "bench ($style) differs from ${bench_reference_platform[$style]}:"$'\n'"$(diff <(echo "${bench_reference[$style]}") <(echo "$signature"))"
    fi
}

# The network's integer scores of the positions, which must be exactly those of the first
# program: a build whose arithmetic differs (an overflow, a vector path of its own) shows here
# before it changes a search.
network_reference=""
network_reference_platform=""
check_network_scores() {
    local fen scores=""
    send "setoption name SearchStyle value Modern"
    for fen in "${positions[@]}"; do
        send "position fen $fen"
        send eval
        send isready
        if ! expect readyok 30; then
            fail "no readyok after \"eval\" ($fen)"
            return 1
        fi
        scores+="$fen: $(printf '%s\n' "${lines_read[@]}" | grep '^Network evaluation:' | tr -s ' ')"$'\n'
    done
    # An engine from before the network prints no such line; then there is nothing to compare.
    grep -q 'Network evaluation:' <<<"$scores" || return 0
    if [ -z "$network_reference" ]; then
        network_reference=$scores
        network_reference_platform=$platform
        pass "network scores of ${#positions[@]} positions"
    elif [ "$scores" = "$network_reference" ]; then
        pass "network scores of ${#positions[@]} positions, as $network_reference_platform gives"
    else
        fail "network scores differ from $network_reference_platform:"$'\n'"$(diff <(echo "$network_reference") <(echo "$scores"))"
    fi
}

check_quit() {
    send quit
    local deadline=$((SECONDS + quit_timeout_s))
    while kill -0 "$engine_pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
        sleep 0.1
    done
    if kill -0 "$engine_pid" 2>/dev/null; then
        fail "still running ${quit_timeout_s} s after \"quit\""
    elif wait "$engine_pid"; then
        pass "ends on \"quit\""
    else
        fail "ended with status $? after \"quit\""
    fi
}

stderr_tail() {
    [ -s "$work/stderr" ] && printf '\n%s' "$(tail -n 5 "$work/stderr")"
}

# --- per platform -----------------------------------------------------------------------

# Some 64-bit kernels are built without support for 32-bit x86 programs. qemu's user mode
# runs the 32-bit Linux program there, only slower; nothing runs the 32-bit wine.
native_x86=unknown
kernel_runs_x86() {
    if [ "$native_x86" = unknown ]; then
        native_x86=no
        "$dist/korvane-linux-x86" </dev/null >/dev/null 2>&1 && native_x86=yes
    fi
    [ "$native_x86" = yes ]
}

runner_for() {  # platform -> the command prefix in $runner, or fails with a reason
    runner=()
    case "$1" in
        linux-x86-64) ;;
        linux-x86)
            kernel_runs_x86 && return 0
            [ -x "$qemu_i386" ] || {
                reason="this kernel does not run 32-bit x86 programs, and qemu-i386 ($qemu_i386; Debian: qemu-user) is not there"
                return 1
            }
            runner=("$qemu_i386")
            ;;
        windows-x86-64)
            [ -x "$wine64" ] || { reason="wine64 not found ($wine64)"; return 1; }
            runner=("$wine64")
            ;;
        windows-x86)
            [ -x "$wine32" ] || { reason="32-bit wine not found ($wine32; Debian: wine32:i386)"; return 1; }
            "$wine32" --version >/dev/null 2>&1 || {
                reason="the 32-bit wine ($wine32) does not run on this kernel"
                return 1
            }
            runner=("$wine32")
            ;;
        *) reason="unknown platform"; return 1 ;;
    esac
}

check_platform() {
    local binary=$dist/korvane-$platform
    [[ $platform == windows-* ]] && binary+=.exe
    if [ ! -f "$binary" ]; then
        fail "$binary not found (make release builds it)"
        return
    fi
    figures+=("size $platform: $(wc -c <"$binary") bytes")
    if ! runner_for "$platform"; then
        skip "not run: $reason"
        return
    fi
    start_engine "${runner[@]}" "$binary"
    if check_handshake \
        && { [ "$go_answered" != unknown ] || probe_go; } \
        && { [ "$go_answered" = no ] || check_searches; }; then
        check_bench Classic && check_bench Modern && check_network_scores && check_quit
    fi
    stop_engine
}

if [ ! -x "$stockfish" ] && [ ! -x "$perft" ]; then
    echo "check_release: neither stockfish ($stockfish) nor korvane-perft ($perft) is there" \
        "to judge moves; build korvane-perft with make" >&2
    exit 2
fi
for platform in "${platforms[@]}"; do
    check_platform
done
if [ -d "$WINEPREFIX" ] && command -v wineserver >/dev/null; then
    timeout 30 wineserver -w 2>/dev/null
fi

printf '%s\n' "${figures[@]}"
echo "check_release: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
