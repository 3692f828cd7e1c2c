/*
 * Helpers that turn engine output into values the session tests can compare, and work out the
 * expected moves with the board code in the test's own process. Output lines are split at blanks
 * and read by word position, and a line of another shape gives an empty string instead of an
 * error. Legal moves come back as text, so a reported move can be looked up in them directly.
 */
#include "tests/e2e/session_support.h"

#include <algorithm>
#include <sstream>

#include "board/chess_position.h"
#include "board/make_move.h"
#include "board/move_generation.h"
#include "board/move_text.h"
#include "tests/support/positions.h"

namespace korvane::e2e {

std::vector<std::string> lines_during(EngineProcess& engine, std::chrono::milliseconds span) {
    const auto deadline = std::chrono::steady_clock::now() + span;
    std::vector<std::string> lines;
    for (;;) {
        // Taken anew each round, so a steady stream of lines cannot stretch the span; less than a
        // whole millisecond left rounds down to 0 and ends it.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return lines;
        const auto line = engine.read_line(left);
        if (!line)
            return lines;
        lines.push_back(*line);
    }
}

std::vector<std::string> words_of(const std::string& line) {
    std::istringstream stream(line);
    std::vector<std::string> words;
    for (std::string word; stream >> word;)
        words.push_back(word);
    return words;
}

std::string bestmove_of(const std::string& line) {
    const std::vector<std::string> words = words_of(line);
    return words.size() >= 2 && words[0] == "bestmove" ? words[1] : "";
}

std::string ponder_of(const std::string& line) {
    const std::vector<std::string> words = words_of(line);
    return words.size() >= 4 && words[2] == "ponder" ? words[3] : "";
}

int count_starting_with(const std::vector<std::string>& lines, const std::string& prefix) {
    return int(std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
}

std::vector<std::string> legal_moves(const std::string& position_command) {
    ChessPosition position(test::board_tables());
    const std::vector<std::string> words = words_of(position_command);
    // Index of "moves", or the word count without one: "position startpos moves e2e4" has it at 2,
    // so play starts at word 3.
    std::size_t next = 2;
    if (words.at(1) == "fen") {
        std::string fen;
        for (next = 2; next < words.size() && words[next] != "moves"; ++next)
            fen += (fen.empty() ? "" : " ") + words[next];
        position.fen(fen);
    } else {
        position.set_start_position();
    }
    for (std::size_t i = next + 1; i < words.size(); ++i)
        make_move(position, legal_move_from_text(position, words[i]));
    MoveGenContext context(position);
    MoveList list;
    generate_legal_moves(context, position, list);
    std::vector<std::string> texts;
    for (const MoveEntry& entry : list)
        texts.push_back(move_text(entry.move, false));
    return texts;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace korvane::e2e
