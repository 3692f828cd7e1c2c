#pragma once

// Whole games over UCI between the engine and stockfish at its weakest, with clocks kept
// the way a GUI keeps them: the engine must never crash, never play an illegal move
// (stockfish's "go perft 1" judges) and never run out of time. With pondering on, the
// engine ponders on its predicted reply and gets "ponderhit", or "stop" followed at once
// by the next position and "go", as GUIs send them.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/engine_process.h"
#include "tests/e2e/session_support.h"
#include "tests/support/case_name.h"
#include "tests/support/data_files.h"

namespace korvane::e2e {

using SteadyClock = std::chrono::steady_clock;

struct GameSetup {
    const char* name;
    int opening;  // line of the opening suite, or -1 for the start position
    bool korvane_white;
    bool ponder;
    int plies;
    std::int64_t base_ms;
    std::int64_t increment_ms;
};

inline void PrintTo(const GameSetup& setup, std::ostream* out) { *out << setup.name; }

class Stockfish {
public:
    explicit Stockfish(const std::string& path) : process({path}) {
        process.send("uci\nsetoption name Skill Level value 0\nisready\n");
        process.read_through("readyok", answer_timeout());
    }

    std::vector<std::string> legal_moves(const std::string& position) {
        process.send(position + "\ngo perft 1\n");
        std::vector<std::string> moves;
        while (const auto line = process.read_line(answer_timeout())) {
            if (line->rfind("Nodes searched", 0) == 0)
                break;
            const std::size_t colon = line->find(':');
            if (colon != std::string::npos)
                moves.push_back(line->substr(0, colon));
        }
        return moves;
    }

    std::string move(const std::string& position) {
        process.send(position + "\ngo movetime 10\n");
        return bestmove_of(process.read_through("bestmove", search_timeout()).back());
    }

private:
    EngineProcess process;
};

class Game {
public:
    // An empty fen starts the game from the start position.
    Game(const GameSetup& game_setup, const std::string& fen, Stockfish& judge)
        : setup(game_setup), stockfish(judge), clock{setup.base_ms, setup.base_ms} {
        start = fen.empty() ? "position startpos" : "position fen " + fen;
        korvane.send("uci\nsetoption name Ponder value "
                     + std::string(setup.ponder ? "true" : "false") + "\nucinewgame\nisready\n");
        korvane.read_through("readyok", answer_timeout());
    }

    // Plays until mate, stalemate or the ply limit; the game is recorded in the test's
    // properties.
    void play() {
        for (int ply = 0; ply < setup.plies; ++ply) {
            const std::vector<std::string> legal = stockfish.legal_moves(position());
            testing::Test::RecordProperty("game", position());
            if (legal.empty())
                return;
            const bool white = white_to_move();
            const std::string move =
                white == setup.korvane_white ? korvane_move(legal) : stockfish.move(position());
            ASSERT_TRUE(contains(legal, move))
                << "illegal move \"" << move << "\" at ply " << ply << " after " << position();
            moves.push_back(move);
        }
    }

private:
    // Pondering: the engine has been thinking on its predicted reply since its last move.
    std::string korvane_move(const std::vector<std::string>& legal) {
        std::string bestmove_line;
        const auto started = SteadyClock::now();
        if (pondered_on && *pondered_on == moves.back()) {
            korvane.send("ponderhit\n");
            bestmove_line = korvane.read_through("bestmove", search_timeout()).back();
        } else {
            if (pondered_on) {
                korvane.send("stop\n" + position() + "\n" + go_command("") + "\n");
                korvane.read_through("bestmove", search_timeout());
            } else {
                korvane.send(position() + "\n" + go_command("") + "\n");
            }
            bestmove_line = korvane.read_through("bestmove", search_timeout()).back();
        }
        charge_clock(started);
        pondered_on.reset();
        const std::string move = bestmove_of(bestmove_line);
        EXPECT_NE(move, "0000") << "no move, with " << legal.size() << " legal moves";
        start_pondering(move, ponder_of(bestmove_line));
        return move;
    }

    void charge_clock(SteadyClock::time_point started) {
        const auto used =
            std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - started);
        std::int64_t& own = setup.korvane_white ? clock.white : clock.black;
        own -= used.count();
        EXPECT_GT(own, 0) << "lost on time at ply " << moves.size();
        own += setup.increment_ms;
    }

    void start_pondering(const std::string& move, const std::string& ponder) {
        if (!setup.ponder || ponder.empty())
            return;
        pondered_on = ponder;
        korvane.send(position() + " " + move + " " + ponder + "\n" + go_command("ponder ") + "\n");
    }

    std::string go_command(const std::string& mode) const {
        return "go " + mode + "wtime " + std::to_string(clock.white) + " btime "
               + std::to_string(clock.black) + " winc " + std::to_string(setup.increment_ms)
               + " binc " + std::to_string(setup.increment_ms);
    }

    std::string position() const {
        std::string text = start + " moves";
        for (const std::string& move : moves)
            text += " " + move;
        return text;
    }

    bool white_to_move() const {
        const bool white_starts =
            start == "position startpos" || start.find(" w ") != std::string::npos;
        return (moves.size() % 2 == 0) == white_starts;
    }

    GameSetup setup;
    Stockfish& stockfish;
    EngineProcess korvane;
    struct {
        std::int64_t white;
        std::int64_t black;
    } clock;
    std::string start;
    std::vector<std::string> moves;
    std::optional<std::string> pondered_on;
};

// Plays one game; skips when stockfish is not installed.
inline void play_against_stockfish(const GameSetup& setup) {
    std::string fen;
    if (setup.opening >= 0) {
        const std::vector<std::string> suite = test::data_fens(test::OpeningSuiteFile);
        ASSERT_FALSE(suite.empty()) << test::missing_data(test::OpeningSuiteFile);
        ASSERT_LT(std::size_t(setup.opening), suite.size())
            << "no such line in " << test::data_path(test::OpeningSuiteFile);
        fen = suite[std::size_t(setup.opening)];
    }
    const auto path = find_stockfish();
    if (!path)
        GTEST_SKIP() << "stockfish not found (/usr/games/stockfish or PATH): no opponent";
    Stockfish stockfish(*path);
    Game game(setup, fen, stockfish);
    game.play();
}

}  // namespace korvane::e2e
