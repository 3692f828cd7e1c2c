// Four-man endings played out over UCI: with a long clock the engine searches its first
// iteration, builds the ending's table, answers from it with "score mate N", and then mates
// within those N moves against stockfish defending at full strength.

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "board/chess_position.h"
#include "board/make_move.h"
#include "board/move_text.h"
#include "tests/e2e/engine_process.h"
#include "tests/e2e/session_support.h"
#include "tests/support/case_name.h"
#include "tests/support/positions.h"

namespace korvane::e2e {
namespace {

struct EndingCase {
    const char* name;
    const char* fen;
};

void PrintTo(const EndingCase& ending, std::ostream* out) { *out << ending.name; }

// The second ending is the first mirrored top to bottom with colours swapped, so it checks the
// same win with Black as the mating side.
const EndingCase EndingCases[] = {
    {"kbnk_white_mates", "8/8/8/4k3/8/8/8/KBN5 w - - 0 1"},
    {"kbnk_black_mates", "kbn5/8/8/8/4K3/8/8/8 b - - 0 1"},
    {"kqkr_white_mates", "8/8/3k4/3r4/8/8/8/KQ6 w - - 0 1"},
};

// The mate distance of the last "score mate N" line, if any.
std::optional<int> announced_mate(const std::vector<std::string>& lines) {
    // Only digits match, so a negative score, where the engine itself is being mated, is ignored.
    // Later lines overwrite earlier ones, leaving the final announcement.
    static const std::regex mate(" score mate ([0-9]+) ");
    std::optional<int> moves;
    std::smatch match;
    for (const std::string& line : lines)
        if (std::regex_search(line, match, mate))
            moves = std::stoi(match[1]);
    return moves;
}

class EndingSessionTest : public testing::TestWithParam<EndingCase> {};

TEST_P(EndingSessionTest, TableAnswersWithAMateScoreAndMatesWithinIt) {
    const std::optional<std::string> stockfish_path = find_stockfish();
    if (!stockfish_path)
        GTEST_SKIP() << "stockfish not found (/usr/games/stockfish or PATH): no defender";

    EngineProcess engine;
    EngineProcess defender({*stockfish_path});
    defender.send("uci\nisready\n");
    defender.read_through("readyok", answer_timeout());
    engine.send("ucinewgame\nisready\n");
    engine.read_through("readyok", answer_timeout());

    // Follows the game move by move to turn move text into moves and to tell check from stalemate.
    // The processes get the starting FEN and the whole move list each time, so `board` and `moves`
    // must advance together.
    ChessPosition board(test::board_tables());
    board.fen(GetParam().fen);
    std::string moves;
    std::optional<int> mate_in;
    for (int engine_moves = 0;; ++engine_moves) {
        const std::string position = "position fen " + std::string(GetParam().fen) + moves;
        engine.send(position + "\ngo wtime 3600000 btime 3600000\n");
        const std::vector<std::string> lines =
            engine.read_through("bestmove", search_timeout() * 4);
        // The bound is fixed by the first answer; later announcements cannot loosen it.
        if (!mate_in) {
            mate_in = announced_mate(lines);
            ASSERT_TRUE(mate_in) << "the first answer carries no mate score";
        }
        // Also keeps the loop finite if the engine never mates. For a mate in 2 the turns numbered
        // 0, 1 and 2 pass here and turn 3 fails; a mate on turn 2 is rejected by the stricter
        // check below.
        ASSERT_LE(engine_moves, *mate_in) << "no mate within the announced distance";
        const std::string move = bestmove_of(lines.back());
        ASSERT_TRUE(contains(legal_moves(position), move)) << position << " bestmove " << move;
        make_move(board, legal_move_from_text(board, move));
        moves += (moves.empty() ? " moves " : " ") + move;

        const std::string after = "position fen " + std::string(GetParam().fen) + moves;
        // No legal reply means mate or stalemate. The engine's move is already on the board, so
        // in_check() refers to the defender and separates the two.
        if (legal_moves(after).empty()) {
            EXPECT_TRUE(board.in_check()) << "stalemate after " << moves;
            // A defender weaker than perfect may be mated sooner, never later.
            EXPECT_LE(engine_moves + 1, *mate_in);
            break;
        }
        // Reached only when the defender has a legal move, so it has a reply to give.
        defender.send(after + "\ngo movetime 50\n");
        const std::string reply =
            bestmove_of(defender.read_through("bestmove", search_timeout()).back());
        make_move(board, legal_move_from_text(board, reply));
        moves += " " + reply;
    }
    // Besides mating in time, the engine must leave with exit code 0 when told to quit.
    engine.send("quit\n");
    EXPECT_EQ(engine.wait_for_exit(answer_timeout()), 0);
}

INSTANTIATE_TEST_SUITE_P(Sessions,
                         EndingSessionTest,
                         testing::ValuesIn(EndingCases),
                         test::CaseName());

}  // namespace
}  // namespace korvane::e2e
