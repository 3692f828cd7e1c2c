#!/usr/bin/env python3
"""Prints what a second search thread buys the Modern style on the five benchmark positions.

    tools/thread_speed.py [ENGINE (build/release/korvane)] [THREADS (2)] [MOVETIME ms (5000)]
                          [RUNS (1)]

Each position is searched with "go movetime" once with one thread and once with THREADS, in
fresh processes with a 64 MiB table, and the script prints the nodes per second of both
(from the last "info" line) and the time each took to complete the deepest iteration both
completed (the time of the first report of the next depth), then the geometric means of the
two ratios. A search with several threads differs from run to run, so RUNS repeats the whole
set and the means are taken over every search. A figure, not a test: the machine should have
THREADS cores free.
"""

import math
import re
import subprocess
import sys

BENCH_POSITIONS = [
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1",
    "r2q2k1/pp1rbppp/4pn2/2P5/1P3B2/6P1/P3QPBP/1R3RK1 w - - 0 1",
    "r4rk1/1bpp1p1p/p2b2p1/1p1P4/3P3q/3QB2P/PPB2PP1/R4RK1 w - - 0 1",
    "r1bqk2r/pp1p1ppp/2n2n2/4p1B1/1b6/2N1PN2/PPP2PPP/R2QKB1R w KQkq - 0 1",
]

INFO = re.compile(r"info depth (\d+) .*?time (\d+) nodes (\d+) nps (\d+)")


def search(engine, fen, threads, movetime):
    """Returns ({depth: time of its first report}, last nps)."""
    commands = (
        "setoption name SearchStyle value Modern\n"
        "setoption name Hash value 64\n"
        f"setoption name Threads value {threads}\n"
        "isready\n"
        f"position fen {fen}\n"
        f"go movetime {movetime}\n"
    )
    process = subprocess.Popen([engine], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    process.stdin.write(commands)
    process.stdin.flush()
    first_report = {}
    nps = 0
    for line in process.stdout:
        found = INFO.search(line)
        if found:
            first_report.setdefault(int(found.group(1)), int(found.group(2)))
            nps = int(found.group(4))
        if line.startswith("bestmove"):
            break
    process.stdin.write("quit\n")
    process.stdin.flush()
    process.wait()
    return first_report, nps


def geometric_mean(values):
    return math.exp(sum(math.log(v) for v in values) / len(values))


def main():
    engine = sys.argv[1] if len(sys.argv) > 1 else "build/release/korvane"
    threads = int(sys.argv[2]) if len(sys.argv) > 2 else 2
    movetime = int(sys.argv[3]) if len(sys.argv) > 3 else 5000
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 1
    speedups, depth_times = [], []
    print(f"Modern, go movetime {movetime}: 1 thread against {threads}, {runs} run(s)")
    for fen in BENCH_POSITIONS * runs:
        one, one_nps = search(engine, fen, 1, movetime)
        many, many_nps = search(engine, fen, threads, movetime)
        # The deepest iteration both completed: each has begun to report the one after it.
        depth = max(set(one) & set(many)) - 1
        one_time, many_time = max(one[depth + 1], 1), max(many[depth + 1], 1)
        speedups.append(many_nps / one_nps)
        depth_times.append(many_time / one_time)
        print(f"  {fen}\n    nps {one_nps} -> {many_nps} ({many_nps / one_nps:.2f}x), "
              f"depth {depth} after {one_time} ms -> {many_time} ms ({many_time / one_time:.2f}x)")
    print(f"geometric means: nps {geometric_mean(speedups):.2f}x, "
          f"time to the same depth {geometric_mean(depth_times):.2f}x")


if __name__ == "__main__":
    main()
