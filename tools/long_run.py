#!/usr/bin/env python3
"""Long runs of whole games over UCI: Korvane against Debian's stockfish at several skill
levels and against itself, at fast time controls, the way GUIs drive engines.

Clock games keep wtime/btime as a GUI does (the runner measures each answer; a side whose
clock runs out loses), movetime games check that the answer comes within movetime plus a
tolerance. Some games ponder ("go ponder", then "ponderhit" or "stop" and a new search);
some send commands at random moments ("isready" and "stop" during searches, "ucinewgame"
between games, positions sent twice). Stockfish judges every move ("go perft 1") and the end
of the game (mate, stalemate, fifty moves, threefold repetition, bare material, ply cap).

Faults: crash, illegal move (also an illegal ponder move, or 0000 with legal moves), time
loss, movetime overrun, hang (no bestmove or readyok long past the budget), protocol (a
bestmove too many, a bestmove while pondering, a slow readyok), judge (stockfish itself
failed: no fault of Korvane's, but the run is not to be trusted). The transcript of every
faulty game is written to the log directory so that it can be replayed. The exit status is
1 when any fault was seen, 2 when the engine or the opening file (tests/data/8moves_v3_5k.epd
unless --openings names another) is missing, 0 otherwise (also when stockfish is not
installed).

    tools/long_run.py --quick                      # a short mix of everything
    tools/long_run.py --games 500 --jobs 2 --seed 7
    tools/long_run.py --replay build/long_run_logs/game_0012_hang.log --process korvane1
"""

import argparse
import collections
import concurrent.futures
import os
import queue
import re
import random
import shutil
import signal
import subprocess
import sys
import threading
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OPENINGS = os.path.join(REPO, "tests", "data", "8moves_v3_5k.epd")

HANG_MARGIN_S = 10.0          # past the budget, a missing answer is a hang
PROCESS_REUSE = 10            # games played by one engine process before a fresh one
NOTED_TRANSCRIPTS = 5         # transcripts kept of games with notes but no fault

# Time controls: ("clock", base ms, increment ms) or ("movetime", ms, 0).
TIME_CONTROLS = {
    "1s+10ms": ("clock", 1000, 10),
    "2s+20ms": ("clock", 2000, 20),
    "300ms+30ms": ("clock", 300, 30),
    "mt20": ("movetime", 20, 0),
    "mt30": ("movetime", 30, 0),
    "mt50": ("movetime", 50, 0),
    "mt100": ("movetime", 100, 0),
}
# Relative frequency of each time control in a full run: mostly fast games.
TC_WEIGHTS = {"mt20": 3, "mt30": 3, "mt50": 2, "mt100": 1,
              "300ms+30ms": 4, "1s+10ms": 1.5, "2s+20ms": 1}
PAIRINGS = ["sf0", "sf3", "sf8", "sf15", "self"]
PAIRING_WEIGHTS = {"sf0": 2, "sf3": 2, "sf8": 2, "sf15": 2, "self": 2}

PERFT_LINE = re.compile(r"^[a-h][1-8][a-h][1-8][qrbn]?: \d+$")

FAULTS = ["crash", "illegal", "time_loss", "overrun", "hang", "protocol", "judge"]


class Fault(Exception):
    def __init__(self, kind, text):
        super().__init__(text)
        self.kind = kind
        self.text = text


class Died(Exception):
    pass


class Timeout(Exception):
    pass


class Process:
    """A UCI program over pipes; every line both ways goes to the transcript with its time."""

    def __init__(self, command, name, transcript, origin, quiet=False):
        self.name = name
        self.transcript = transcript
        self.lines = queue.Queue()
        self.started = origin
        self.proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL if quiet else None, text=True,
                                     bufsize=1)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put((time.monotonic(), line.rstrip("\r\n")))
        self.lines.put((time.monotonic(), None))

    def _note(self, arrow, text):
        if self.transcript is not None:
            self.transcript.append("%9.3f %s %s %s" % (time.monotonic() - self.started,
                                                        self.name, arrow, text))

    def send(self, text):
        for line in text.split("\n"):
            self._note(">", line)
        try:
            self.proc.stdin.write(text + "\n")
            self.proc.stdin.flush()
        except (BrokenPipeError, OSError):
            raise Died(self.exit_text())
        return time.monotonic()

    def read(self, deadline):
        """The next line as (arrival time, text); Timeout at the deadline, Died at the end."""
        try:
            stamp, line = self.lines.get(timeout=max(0.0, deadline - time.monotonic()))
        except queue.Empty:
            raise Timeout()
        if line is None:
            self.lines.put((stamp, None))
            raise Died(self.exit_text())
        if self.transcript is not None and not line.startswith("info"):
            self._note("<", line)
        elif self.transcript is not None and " pv " in line:
            self._note("<", line)
        return stamp, line

    def read_until(self, prefix, deadline):
        while True:
            stamp, line = self.read(deadline)
            if line.startswith(prefix):
                return stamp, line

    def exit_text(self):
        try:
            code = self.proc.wait(timeout=2)
        except subprocess.TimeoutExpired:
            return "%s closed its output but is still running" % self.name
        if code < 0:
            return "%s killed by signal %d" % (self.name, -code)
        return "%s exited with status %d" % (self.name, code)

    def cpu_ms(self):
        """Processor time the program has used so far (all its threads, ended ones too),
        or None where /proc cannot tell. An answer that took much longer than this waited
        for a processor: the machine was short of them, not the engine slow."""
        try:
            with open("/proc/%d/stat" % self.proc.pid) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) * 1000.0 / os.sysconf("SC_CLK_TCK")
        except (OSError, ValueError, IndexError):
            return None

    def close(self):
        try:
            self.proc.stdin.write("quit\n")
            self.proc.stdin.flush()
        except (BrokenPipeError, OSError, ValueError):
            pass
        try:
            self.proc.wait(timeout=2)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def bestmove_parts(line):
    words = line.split()
    move = words[1] if len(words) > 1 else ""
    ponder = words[3] if len(words) > 3 and words[2] == "ponder" else None
    return move, ponder


class Judge:
    """Stockfish as the arbiter: legal moves, checks and the position's FEN."""

    def __init__(self, process):
        self.process = process

    def inspect(self, position):
        self.process.send(position + "\nd\ngo perft 1")
        deadline = time.monotonic() + 30
        fen, checkers, moves = "", "", []
        while True:
            _, line = self.process.read(deadline)
            if line.startswith("Fen: "):
                fen = line[5:]
            elif line.startswith("Checkers:"):
                checkers = line[9:].strip()
            elif line.startswith("Nodes searched"):
                return fen, bool(checkers), moves
            elif PERFT_LINE.match(line):
                moves.append(line.split(":")[0])


class Stats:
    def __init__(self):
        self.lock = threading.Lock()
        self.rows = collections.OrderedDict()
        self.faulty = []
        self.noted = []
        self.noted_games = 0
        self.slowest_clock_margin = None      # least clock left after a move, ms
        self.slowest_movetime_margin = None   # most time past movetime, ms
        self.slowest_readyok = 0.0
        self.events = collections.Counter()

    def row(self, key):
        if key not in self.rows:
            self.rows[key] = collections.Counter()
        return self.rows[key]


class Side:
    """One side of a game: a Korvane process (which may ponder) or stockfish."""

    def __init__(self, kind, process, game):
        self.kind = kind
        self.process = process
        self.game = game
        self.pondering = None      # the move Korvane ponders on
        self.readyok_due = 0       # readyok answers still to come

    def expect_readyoks(self, deadline):
        """Reads through the outstanding readyok answers; a bestmove among them is a fault."""
        while self.readyok_due > 0:
            try:
                stamp, line = self.process.read(deadline)
            except Timeout:
                raise Fault("hang", "no readyok from %s" % self.process.name)
            if line == "readyok":
                self.readyok_due -= 1
            elif line.startswith("bestmove"):
                raise Fault("protocol", "%s: a bestmove too many: %s" % (self.process.name, line))

    def check_ready(self):
        sent = self.process.send("isready")
        self.readyok_due += 1
        self.expect_readyoks(sent + HANG_MARGIN_S)
        self.game.note_readyok(time.monotonic() - sent)


class Game:
    def __init__(self, plan, worker, stats):
        self.plan = plan
        self.worker = worker
        self.stats = stats
        self.rng = random.Random(plan["seed"])
        kind, base, inc = TIME_CONTROLS[plan["tc"]]
        self.clock_game = kind == "clock"
        self.movetime = base if not self.clock_game else 0
        self.increment = inc
        self.clocks = [base, base]          # white, black
        self.moves = []
        self.start = "position fen " + plan["fen"] if plan["fen"] else "position startpos"
        self.white_first = not plan["fen"] or " w " in plan["fen"]
        self.margins = []
        self.last_cpu_ms = None
        self.events = collections.Counter()   # what the game exercised
        # Answers a GUI shows oddly but that are no fault: a bestmove other than the first
        # move of the last pv printed.
        self.notes = []

    def note_readyok(self, latency):
        with self.stats.lock:
            self.stats.slowest_readyok = max(self.stats.slowest_readyok, latency)
        if latency > self.worker.options.readyok_limit:
            raise Fault("protocol", "readyok after %.0f ms" % (latency * 1000))

    def position(self, extra=()):
        return " ".join([self.start, "moves"] + self.moves + list(extra))

    def white_to_move(self):
        return (len(self.moves) % 2 == 0) == self.white_first

    def go_words(self, ponder=False):
        if not self.clock_game:
            return "go movetime %d" % self.movetime
        return "go %swtime %d btime %d winc %d binc %d" % (
            "ponder " if ponder else "", self.clocks[0], self.clocks[1],
            self.increment, self.increment)

    def budget_s(self, index):
        if self.clock_game:
            return self.clocks[index] / 1000.0
        return self.movetime / 1000.0

    # The chaos of a GUI with a nervous user: commands at random moments during a search.
    def plan_events(self, side, index):
        events = []
        if not self.plan["chaos"] or side.kind != "korvane":
            return events
        span = self.budget_s(index) / (40 if self.clock_game else 1)
        if self.rng.random() < 0.5:
            events.append((self.rng.uniform(0, span), "isready"))
        if self.rng.random() < 0.2:
            events.append((self.rng.uniform(0, span), "stop"))
        return sorted(events)

    def search(self, side, index, legal):
        """Asks `side` for a move; returns it with the time the side used (seconds)."""
        proc = side.process
        hit = side.pondering is not None and self.moves and side.pondering == self.moves[-1]
        together = False
        if side.pondering is not None:
            self.expect_silence(side)
        if side.pondering is not None and not hit:
            # Some GUIs wait for the stopped search's bestmove, others send the next search
            # at once behind the "stop".
            together = self.rng.random() < 0.5
            self.events["ponder miss, next search sent with stop" if together
                        else "ponder miss, stop answered first"] += 1
            if together:
                started = proc.send("stop\n" + self.position() + "\n" + self.go_words())
                self.await_bestmove(side, started + HANG_MARGIN_S, "stopped ponder search")
            else:
                proc.send("stop")
                self.await_bestmove(side, time.monotonic() + HANG_MARGIN_S,
                                    "stopped ponder search")
                side.check_ready()
        if hit:
            self.events["ponderhit"] += 1
            started = proc.send("ponderhit")
        elif not together:
            if self.plan["chaos"] and side.kind == "korvane" and self.rng.random() < 0.1:
                self.events["position sent twice"] += 1
                proc.send(self.position())
            started = proc.send(self.position() + "\n" + self.go_words())
        side.pondering = None
        cpu_before = proc.cpu_ms()
        deadline = started + self.budget_s(index) + HANG_MARGIN_S
        stamp, line = self.await_bestmove(side, deadline, "search", started,
                                          self.plan_events(side, index))
        used = stamp - started
        cpu_after = proc.cpu_ms()
        self.last_cpu_ms = (cpu_after - cpu_before
                            if cpu_before is not None and cpu_after is not None else None)
        if side.kind == "korvane":
            side.check_ready()
        move, ponder = bestmove_parts(line)
        if move not in legal:
            raise Fault("illegal", "%s played \"%s\" after %s" % (proc.name, move,
                                                                  self.position()))
        return move, ponder, used

    def expect_silence(self, side):
        """A ponder search answers only after "ponderhit" or "stop"."""
        try:
            while True:
                _, line = side.process.read(time.monotonic())
                if line.startswith("bestmove"):
                    raise Fault("protocol", "%s: bestmove while pondering: %s" % (
                        side.process.name, line))
        except Timeout:
            pass

    def await_bestmove(self, side, deadline, what, started=None, events=()):
        events = list(events)
        isready_sent = time.monotonic()
        last_pv_move = None
        while True:
            wake = deadline
            if events and started is not None:
                wake = min(deadline, started + events[0][0])
            try:
                stamp, line = side.process.read(wake)
            except Timeout:
                if wake == deadline:
                    raise Fault("hang", "%s: no bestmove (%s)" % (side.process.name, what))
                _, command = events.pop(0)
                self.events[command + " during a search"] += 1
                side.process.send(command)
                if command == "isready":
                    side.readyok_due += 1
                    isready_sent = time.monotonic()
                continue
            if line == "readyok":
                side.readyok_due -= 1
                self.note_readyok(time.monotonic() - isready_sent)
            elif line.startswith("info") and " pv " in line:
                last_pv_move = line.split(" pv ", 1)[1].split()[0]
            elif line.startswith("bestmove"):
                if side.kind == "korvane" and last_pv_move and started is not None:
                    if bestmove_parts(line)[0] != last_pv_move:
                        self.notes.append("bestmove %s, last pv began with %s, at %s" % (
                            bestmove_parts(line)[0], last_pv_move, self.position()))
                return stamp, line

    def start_pondering(self, side, move, ponder, legal_after):
        if not self.plan["ponder"] or side.kind != "korvane" or not ponder:
            return
        if ponder not in legal_after:
            raise Fault("illegal", "%s: ponder move \"%s\" not legal after %s" % (
                side.process.name, ponder, self.position()))
        side.pondering = ponder
        side.process.send(self.position([ponder]) + "\n" + self.go_words(ponder=True))
        if self.plan["chaos"] and self.rng.random() < 0.3:
            time.sleep(self.rng.uniform(0, 0.02))
            self.events["isready while pondering"] += 1
            side.check_ready()

    def cpu_note(self):
        if self.last_cpu_ms is None:
            return ""
        return " (processor time %.0f ms)" % self.last_cpu_ms

    def charge(self, side, index, used):
        if self.clock_game:
            self.clocks[index] -= int(round(used * 1000))
            left = self.clocks[index]
            if side.kind == "korvane":
                self.margins.append(("clock", left))
            if left < 0:
                return False
            self.clocks[index] += self.increment
        elif side.kind == "korvane":
            over = used * 1000 - self.movetime
            self.margins.append(("movetime", over))
            if over > self.worker.tolerance_ms:
                raise Fault("overrun", "%s answered after %.0f ms for movetime %d%s" % (
                    side.process.name, used * 1000, self.movetime, self.cpu_note()))
        return True

    def play(self, sides):
        """Plays to the end; returns (result, reason)."""
        seen = collections.Counter()
        legal_cache = None
        for _ in range(self.worker.ply_cap):
            fen, check, legal = legal_cache or self.worker.judge.inspect(self.position())
            legal_cache = None
            if not legal:
                if not check:
                    return "1/2-1/2", "stalemate"
                return ("0-1" if self.white_to_move() else "1-0"), "mate"
            fields = fen.split()
            seen[" ".join(fields[:4])] += 1
            if seen[" ".join(fields[:4])] >= 3:
                return "1/2-1/2", "threefold"
            if len(fields) > 4 and int(fields[4]) >= 100:
                return "1/2-1/2", "fifty moves"
            if bare_material(fields[0]):
                return "1/2-1/2", "material"
            index = 0 if self.white_to_move() else 1
            side = sides[index]
            move, ponder, used = self.search(side, index, legal)
            if not self.charge(side, index, used):
                if side.kind == "korvane":
                    raise Fault("time_loss", "%s lost on time (%d ms)%s after %s" % (
                        side.process.name, self.clocks[index], self.cpu_note(),
                        self.position()))
                return ("0-1" if index == 0 else "1-0"), "stockfish lost on time"
            self.moves.append(move)
            if self.plan["ponder"] and side.kind == "korvane" and ponder:
                legal_cache = self.worker.judge.inspect(self.position())
                self.start_pondering(side, move, ponder, legal_cache[2])
        return "1/2-1/2", "ply cap"


def bare_material(board):
    pieces = [c for c in board if c.isalpha() and c not in "kK"]
    return not pieces or (len(pieces) == 1 and pieces[0] in "nNbB")


class Worker:
    """One game at a time, with its own engine processes, reused for a few games."""

    def __init__(self, options):
        self.options = options
        self.tolerance_ms = options.tolerance
        self.ply_cap = options.ply_cap
        self.transcript = []
        self.korvanes = []
        self.stockfish = None
        self.judge = None
        self.games_on_processes = 0

    def fresh_processes(self):
        self.close()
        self.transcript = []
        origin = time.monotonic()
        self.korvanes = [Process([self.options.engine], "korvane%d" % i, self.transcript, origin)
                         for i in (1, 2)]
        # Korvane's standard error goes through: a checked build reports there.
        self.stockfish = Process([self.options.stockfish], "stockfish", None, origin, quiet=True)
        self.judge = Judge(self.stockfish)
        self.stockfish.send("uci\nisready")
        self.stockfish.read_until("readyok", time.monotonic() + 30)
        for korvane in self.korvanes:
            korvane.send("uci")
            try:
                korvane.read_until("uciok", time.monotonic() + HANG_MARGIN_S)
            except Timeout:
                raise Fault("hang", "%s: no uciok" % korvane.name)
        self.games_on_processes = 0

    def close(self):
        for process in self.korvanes + ([self.stockfish] if self.stockfish else []):
            process.close()
        self.korvanes, self.stockfish = [], None

    def prepare(self, plan, game):
        if not self.korvanes or self.games_on_processes >= PROCESS_REUSE:
            self.fresh_processes()
        self.games_on_processes += 1
        self.transcript.append("# game %d: %s" % (plan["number"], describe(plan)))
        self.stockfish.send("ucinewgame\nsetoption name Skill Level value %d\nisready" % (
            int(plan["pairing"][2:]) if plan["pairing"] != "self" else 20))
        self.stockfish.read_until("readyok", time.monotonic() + 30)
        count = 2 if plan["pairing"] == "self" else 1
        sides = []
        for korvane in self.korvanes[:count]:
            setup = "setoption name Ponder value %s" % ("true" if plan["ponder"] else "false")
            setup += "\nsetoption name MoveOverhead value %d" % plan["overhead"]
            if plan["newgame"]:
                setup += "\nucinewgame"
            korvane.send(setup)
            side = Side("korvane", korvane, game)
            side.check_ready()
            sides.append(side)
        if count == 1:
            sides.append(Side("stockfish", self.stockfish, game))
            if not plan["korvane_white"]:
                sides.reverse()
        return sides

    def run(self, plan, stats):
        game = Game(plan, self, stats)
        started = time.monotonic()
        fault = None
        try:
            sides = self.prepare(plan, game)
            result, reason = game.play(sides)
            for side in sides:
                if side.kind == "korvane" and side.pondering is not None:
                    side.process.send("stop")
                    game.await_bestmove(side, time.monotonic() + HANG_MARGIN_S, "last ponder")
                    side.pondering = None
                    side.check_ready()
        except Fault as error:
            fault = error
        except Died as error:
            # Stockfish failing leaves the game without an arbiter; Korvane is not to blame.
            kind = "judge" if str(error).startswith("stockfish") else "crash"
            fault = Fault(kind, str(error))
        except Timeout:
            fault = Fault("judge", "stockfish did not answer in time")
        if fault:
            result, reason = "*", "%s: %s" % (fault.kind, fault.text)
            self.keep_transcript(plan, game, fault, stats)
            self.close()
        elif game.notes:
            with stats.lock:
                stats.noted_games += 1
                keep = stats.noted_games <= NOTED_TRANSCRIPTS
            if keep:
                self.keep_transcript(plan, game, Fault("pv_mismatch", "; ".join(game.notes)),
                                     stats, counted=False)
        return self.record(plan, game, result, reason, fault, time.monotonic() - started, stats)

    def keep_transcript(self, plan, game, fault, stats, counted=True):
        os.makedirs(self.options.log_dir, exist_ok=True)
        path = os.path.join(self.options.log_dir, "game_%04d_%s.log" % (plan["number"],
                                                                        fault.kind))
        with open(path, "w") as out:
            out.write("# %s\n# fault: %s: %s\n# moves: %s\n" % (
                describe(plan), fault.kind, fault.text, game.position()))
            # A machine short of processor time stretches answers that are fine on their own.
            out.write("# load average at the fault: %.2f %.2f %.2f\n" % os.getloadavg())
            out.write("# korvane transcript since its start (> sent, < received; info lines"
                      " without pv left out)\n")
            out.write("\n".join(self.transcript) + "\n")
        with stats.lock:
            (stats.faulty if counted else stats.noted).append(path)

    def record(self, plan, game, result, reason, fault, seconds, stats):
        key = (plan["pairing"], plan["tc"])
        with stats.lock:
            row = stats.row(key)
            row["games"] += 1
            if fault:
                row[fault.kind] += 1
            elif plan["pairing"] == "self":
                row[{"1-0": "white", "0-1": "black"}.get(result, "draw")] += 1
            else:
                won = (result == "1-0") == plan["korvane_white"]
                row["draw" if result == "1/2-1/2" else ("win" if won else "loss")] += 1
            stats.events.update(game.events)
            stats.events["bestmove not the last pv's first move"] += len(game.notes)
            if plan["newgame"]:
                stats.events["ucinewgame"] += 1
            for kind, margin in game.margins:
                if kind == "clock":
                    if stats.slowest_clock_margin is None or margin < stats.slowest_clock_margin:
                        stats.slowest_clock_margin = margin
                elif (stats.slowest_movetime_margin is None
                      or margin > stats.slowest_movetime_margin):
                    stats.slowest_movetime_margin = margin
            line = "game %4d  %-5s %-10s %-28s %-7s %3d plies %5.1fs  %s" % (
                plan["number"], plan["pairing"], plan["tc"], flags(plan), result,
                len(game.moves), seconds, reason)
            print(line, flush=True)
        return fault is None


def flags(plan):
    words = []
    if plan["pairing"] != "self":
        words.append("korvane-" + ("white" if plan["korvane_white"] else "black"))
    if plan["ponder"]:
        words.append("ponder")
    if plan["chaos"]:
        words.append("chaos")
    if not plan["newgame"]:
        words.append("no-newgame")
    if plan["overhead"] != 100:
        words.append("overhead%d" % plan["overhead"])
    return ",".join(words)


def describe(plan):
    return "pairing %s, %s, %s, opening %s, seed %s" % (
        plan["pairing"], plan["tc"], flags(plan) or "-", plan["opening"], plan["seed"])


def read_openings(path):
    """The positions of an opening file, or None when it cannot be read."""
    try:
        with open(path) as suite:
            return [line.strip() for line in suite
                    if line.strip() and not line.startswith("#")]
    except OSError:
        return None


def schedule(options, openings):
    """The games of the run, each fixed by the seed and its number alone."""
    plans = []
    # The quick mix plays every pairing at every time control once, 7 time controls
    # (an odd count) so that pondering alternates between pairings.
    combos = [(p, tc) for p in PAIRINGS for tc in TIME_CONTROLS]
    for number in range(options.games):
        rng = random.Random("%s-%d" % (options.seed, number))
        if options.quick:
            pairing, tc = combos[number % len(combos)]
        else:
            pairing = weighted(rng, PAIRING_WEIGHTS)
            tc = weighted(rng, TC_WEIGHTS)
        clock = TIME_CONTROLS[tc][0] == "clock"
        opening = rng.randrange(len(openings)) if openings and rng.random() < 0.9 else None
        plans.append({
            "number": number,
            "seed": "%s-%d" % (options.seed, number),
            "pairing": pairing,
            "tc": tc,
            "korvane_white": rng.random() < 0.5,
            "ponder": clock and (number % 2 == 0 if options.quick else rng.random() < 0.4),
            "chaos": (number % 3 == 0) if options.quick else rng.random() < 0.3,
            "newgame": rng.random() < 0.7,
            # The default, or the smaller margins some users set.
            "overhead": rng.choice([100, 100, 50, 30]),
            "opening": opening,
            "fen": openings[opening] if opening is not None else "",
        })
    return plans


def weighted(rng, weights):
    names = list(weights)
    return rng.choices(names, [weights[n] for n in names])[0]


def print_table(stats):
    columns = ["games", "win", "draw", "loss", "white", "black"] + FAULTS
    print()
    print("%-6s %-11s" % ("pair", "tc") + "".join("%10s" % c for c in columns))
    total = collections.Counter()
    for (pairing, tc), row in sorted(stats.rows.items()):
        print("%-6s %-11s" % (pairing, tc) + "".join("%10d" % row[c] for c in columns))
        total.update(row)
    print("%-6s %-11s" % ("all", "") + "".join("%10d" % total[c] for c in columns))
    print()
    print("(win/draw/loss: Korvane against stockfish; white/black: self-play winners)")
    if stats.slowest_clock_margin is not None:
        print("least clock left after a Korvane move: %d ms" % stats.slowest_clock_margin)
    if stats.slowest_movetime_margin is not None:
        print("most time past movetime: %.1f ms" % stats.slowest_movetime_margin)
    print("slowest readyok: %.1f ms" % (stats.slowest_readyok * 1000))
    print("exercised: " + ", ".join("%s %d" % item for item in sorted(stats.events.items())
                                    if item[1]))
    faults = sum(total[f] for f in FAULTS)
    print("faults: %d" % faults)
    for path in stats.faulty:
        print("  transcript: %s" % path)
    if stats.noted_games:
        print("games with a bestmove that is not the last pv's first move (no fault): %d"
              % stats.noted_games)
        for path in stats.noted:
            print("  transcript: %s" % path)
    return faults


def replay(options):
    """Sends one engine's lines of a transcript again, each at its recorded moment, and
    prints what the engine answers."""
    pattern = re.compile(r"^ *([0-9.]+) %s > (.*)$" % re.escape(options.process))
    with open(options.replay) as transcript:
        lines = [(float(m.group(1)), m.group(2)) for m in map(pattern.match, transcript) if m]
    if not lines:
        print("long_run: no line sent to %s in %s" % (options.process, options.replay))
        return 2
    engine = Process([options.engine], options.process, None, time.monotonic())
    begin = time.monotonic() - lines[0][0]
    for at, text in lines:
        while True:
            try:
                print(engine.read(begin + at)[1])
            except Timeout:
                break
        engine.send(text)
    try:
        while True:
            print(engine.read(time.monotonic() + 2)[1])
    except (Timeout, Died):
        pass
    engine.close()
    return 0


def find_stockfish(given):
    if given:
        return given if os.access(given, os.X_OK) else None
    for candidate in ("/usr/games/stockfish", shutil.which("stockfish")):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    return None


def parse_options(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--games", type=int, help="number of games (default 1000, quick 35)")
    parser.add_argument("--jobs", type=int, default=1, help="games played at once")
    parser.add_argument("--seed", default="1", help="seed of the game schedule")
    parser.add_argument("--engine", default=os.path.join(REPO, "build", "release", "korvane"))
    parser.add_argument("--stockfish", help="stockfish program (default /usr/games/stockfish"
                        " or stockfish on PATH)")
    parser.add_argument("--openings", default=OPENINGS, help="EPD/FEN file, one per line")
    parser.add_argument("--quick", action="store_true",
                        help="a short mix of every pairing, time control and feature")
    parser.add_argument("--ply-cap", type=int, default=300, help="plies before a draw")
    parser.add_argument("--tolerance", type=float, default=100,
                        help="ms past movetime before an answer is an overrun")
    parser.add_argument("--readyok-limit", type=float, default=1.0,
                        help="seconds after which a readyok is a protocol fault")
    parser.add_argument("--time-limit", type=float, default=0,
                        help="start no game after this many minutes (0: no limit)")
    parser.add_argument("--log-dir", default=os.path.join(REPO, "build", "long_run_logs"),
                        help="where the transcripts of faulty games go")
    parser.add_argument("--replay", metavar="TRANSCRIPT",
                        help="send the lines of a faulty game's transcript again, in time")
    parser.add_argument("--process", default="korvane1",
                        help="whose lines --replay sends (korvane1 or korvane2)")
    options = parser.parse_args(argv)
    if options.games is None:
        options.games = len(PAIRINGS) * len(TIME_CONTROLS) if options.quick else 1000
    return options


def main(argv):
    options = parse_options(argv)
    if options.replay:
        return replay(options)
    openings = read_openings(options.openings)
    if not openings:
        print("long_run: no opening positions in %s" % options.openings)
        return 2
    stockfish = find_stockfish(options.stockfish)
    if not stockfish:
        print("long_run: stockfish not found (/usr/games/stockfish or PATH): no games played")
        return 0
    options.stockfish = stockfish
    if not os.access(options.engine, os.X_OK):
        print("long_run: no engine at %s (build it with make)" % options.engine)
        return 2
    plans = schedule(options, openings)
    stats = Stats()
    workers = queue.Queue()
    for _ in range(options.jobs):
        workers.put(Worker(options))
    stop_at = time.monotonic() + options.time_limit * 60 if options.time_limit else None
    # Ctrl-C or a TERM signal ends the run after the games in progress, with the table.
    interrupted = threading.Event()
    for number in (signal.SIGINT, signal.SIGTERM):
        signal.signal(number, lambda *_: interrupted.set())

    def play(plan):
        if interrupted.is_set() or (stop_at and time.monotonic() > stop_at):
            return True
        worker = workers.get()
        try:
            return worker.run(plan, stats)
        finally:
            workers.put(worker)

    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        list(pool.map(play, plans))
    while not workers.empty():
        workers.get().close()
    return 1 if print_table(stats) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
