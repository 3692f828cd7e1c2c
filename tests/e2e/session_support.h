#pragma once

// Helpers for the end-to-end sessions: reading what the engine says during a span of time,
// picking "bestmove" lines apart, and judging moves with the engine's move generator (the
// play tests use stockfish as the independent judge).

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/e2e/engine_process.h"

namespace korvane::e2e {

// Every line the engine writes during `span` (it may write none).
std::vector<std::string> lines_during(EngineProcess& engine, std::chrono::milliseconds span);

// The words of a line, split at blanks.
std::vector<std::string> words_of(const std::string& line);

// The move of a "bestmove" line, and its ponder move ("" when there is none).
std::string bestmove_of(const std::string& line);
std::string ponder_of(const std::string& line);

int count_starting_with(const std::vector<std::string>& lines, const std::string& prefix);

// The legal moves of the position a "position" command sets up, as coordinate text with
// castling as the king's two-square step.
std::vector<std::string> legal_moves(const std::string& position_command);

bool contains(const std::vector<std::string>& list, const std::string& item);

// Deadline for a search that has to finish by itself: generous, as the machine may be busy.
inline std::chrono::milliseconds search_timeout() { return answer_timeout() * 6; }

// The last of `lines` is a "bestmove" line whose move is legal after `position`.
inline void expect_legal_bestmove(const std::vector<std::string>& lines,
                                  const std::string& position) {
    ASSERT_FALSE(lines.empty());
    const std::string move = bestmove_of(lines.back());
    EXPECT_TRUE(contains(legal_moves(position), move))
        << "\"" << lines.back() << "\" after " << position;
}

// Ends the session with "isready": nothing but "readyok" may come, so no second
// "bestmove" was on its way.
inline void expect_nothing_more(EngineProcess& engine) {
    engine.send("isready\n");
    EXPECT_EQ(engine.read_line(answer_timeout()), "readyok");
}

}  // namespace korvane::e2e
