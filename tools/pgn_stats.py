#!/usr/bin/env python3
"""Per-engine figures of a fastchess PGN: moves, mean and median time per move, depth, and
how the games ended (time losses, illegal moves, disconnects and stalls are the faults).

    tools/pgn_stats.py GAMES.pgn [FASTCHESS_LOG]

fastchess writes each move's comment as {score/depth time}, for example {+0.25/10 0.114s}.
Given the match log as well, the script counts fastchess's warnings by kind ("No info line
available ..." and the like), which tell of protocol trouble the results do not show.
"""

import re
import statistics
import sys
from collections import Counter, defaultdict

COMMENT = re.compile(r"\{([^}]*)\}")
FIGURES = re.compile(r"^\s*([+-]?(?:M?\d+(?:\.\d+)?))/(\d+)\s+(\d+(?:\.\d+)?)s")
FAULTS = ("time forfeit", "illegal move", "abandoned", "stall", "disconnect", "crash")


def games(path):
    headers, body = {}, []
    with open(path, encoding="utf-8", errors="replace") as pgn:
        for line in pgn:
            line = line.rstrip("\n")
            if line.startswith("["):
                if body:
                    yield headers, " ".join(body)
                    headers, body = {}, []
                match = re.match(r'\[(\w+) "(.*)"\]', line)
                if match:
                    headers[match.group(1)] = match.group(2)
            elif line.strip():
                body.append(line)
    if headers:
        yield headers, " ".join(body)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    times = defaultdict(list)
    depths = defaultdict(list)
    results = defaultdict(Counter)
    endings = Counter()
    faults = Counter()
    count = 0
    for headers, body in games(sys.argv[1]):
        count += 1
        white, black = headers.get("White", "?"), headers.get("Black", "?")
        result = headers.get("Result", "*")
        ending = headers.get("Termination", "?")
        endings[ending] += 1
        points = {"1-0": (1, 0), "0-1": (0, 1), "1/2-1/2": (0.5, 0.5)}.get(result)
        if points:
            for name, p in ((white, points[0]), (black, points[1])):
                results[name]["W" if p == 1 else "L" if p == 0 else "D"] += 1
                if p == 0 and any(f in ending.lower() for f in FAULTS):
                    faults[(name, ending)] += 1
        # Comments alternate with the moves, white's first (fastchess starts every game from
        # a position with White to move only when its FEN says so).
        fen = headers.get("FEN", "")
        mover = 0 if " b " not in fen else 1
        for comment in COMMENT.findall(body):
            figures = FIGURES.match(comment)
            name = (white, black)[mover]
            mover ^= 1
            if figures:
                times[name].append(float(figures.group(3)))
                depths[name].append(int(figures.group(2)))
    print(f"{count} games; endings: " + ", ".join(f"{k} {v}" for k, v in endings.most_common()))
    for name in sorted(times):
        t, d, r = times[name], depths[name], results[name]
        print(f"{name:>12}: +{r['W']} ={r['D']} -{r['L']}  moves {len(t)}"
              f"  time/move mean {statistics.mean(t):.3f} s median {statistics.median(t):.3f} s"
              f"  depth mean {statistics.mean(d):.1f} median {statistics.median(d)}")
    if faults:
        for (name, ending), n in sorted(faults.items()):
            print(f"fault: {name} lost {n} game(s) by {ending}")
    else:
        print("faults: none (no time forfeit, illegal move, crash or stall)")
    if len(sys.argv) > 2:
        warnings = Counter()
        with open(sys.argv[2], encoding="utf-8", errors="replace") as log:
            for line in log:
                if "warning" in line.lower():
                    warnings[re.sub(r"\d+", "N", line.strip())[:100]] += 1
        if warnings:
            for text, n in warnings.most_common():
                print(f"log: {n} x {text}")
        else:
            print("log: no warnings")


if __name__ == "__main__":
    main()
