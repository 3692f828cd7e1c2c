// The UCI interpreter driven directly: command lines go into the queue, process_commands
// runs, and the game position and the output are checked.

#include "protocol/engine.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board/make_move.h"
#include "board/move_generation.h"
#include "board/move_text.h"
#include "tests/e2e/engine_process.h"
#include "tests/support/case_name.h"
#include "tests/support/positions.h"

namespace korvane {
namespace {

// Feeds UCI lines to an engine in the same process and checks the FEN of its game position
// together with the text it wrote. The fixture queues a batch, runs one pass and hands back only
// that pass's output, so silence can be tested as strictly as an answer. A table of "position"
// commands covers good moves, bad moves and refused FENs. Random games then compare the engine
// with stockfish at many points along each game, where one list of moves is kept in two notations.
// The FEN below is what a refused one leaves behind.
constexpr const char* BareKingsFen = "k7/8/8/8/8/8/8/K7 w - - 0 1";

// Each test gets a fresh fixture and so a fresh engine in the start position. Within a test,
// successive calls of run work on the same engine and build on each other.
class EngineTest : public testing::Test {
protected:
    // Queues the lines, interprets them, and returns what was written meanwhile.
    std::string run(const std::vector<std::string>& lines) {
        for (const std::string& line : lines)
            queue.push_back(line);
        // Drops the text of earlier passes, so the result belongs to this batch alone.
        output.str("");
        {
            // process_commands has to be entered with the command mutex held. The inner block
            // releases it before the results are checked.
            std::lock_guard lock(mutex);
            engine->process_commands();
        }
        // One pass must take every line off the queue, including the ones it ignores; a leftover
        // line would run in the next batch.
        EXPECT_TRUE(queue.empty());
        return output.str();
    }

    std::string fen() const { return engine->game_position().to_fen(); }

    int legal_move_count() const {
        // Moves are generated on a copy, which keeps the engine's own position out of reach of the
        // generator. The context is built from that same copy.
        ChessPosition copy(engine->game_position());
        MoveGenContext context(copy);
        MoveList list;
        generate_legal_moves(context, copy, list);
        return list.count;
    }

    // The engine works on the four objects declared before it. It must stay the last member, so
    // that it is built after them and destroyed before them.
    LineQueue queue;
    std::mutex mutex;
    std::condition_variable signal;
    std::ostringstream output;
    std::unique_ptr<Engine> engine = std::make_unique<Engine>(queue, mutex, signal, output);
};

TEST_F(EngineTest, StartsSilentlyInTheStartPosition) {
    EXPECT_EQ(fen(), StartPositionFen);
    // Reads the stream directly, because run would clear anything the constructor had written.
    EXPECT_EQ(output.str(), "");
}

TEST_F(EngineTest, IsreadyIsAnsweredWithReadyok) {
    EXPECT_EQ(run({"isready"}), "readyok\n");
    // Words after the command and blanks before it do not matter, and every "isready" gets its own
    // answer.
    EXPECT_EQ(run({"isready now", "  isready", "isready"}), "readyok\nreadyok\nreadyok\n");
}

TEST_F(EngineTest, UnknownWrongCaseAndBlankLinesChangeNothingAndPrintNothing) {
    // Moves away from the start position first. If one of the wrongly cased "position startpos" or
    // "ucinewgame" lines were obeyed, the FEN would change and give it away.
    run({"position startpos moves e2e4"});
    const std::string before = fen();
    EXPECT_EQ(
        run({"", "   ", "\t", "hello world", "Position startpos", "POSITION startpos", "Ucinewgame",
             "UCINEWGAME", "IsReady", "ISREADY", "positionstartpos", "ucinewgame2"}),
        "");
    EXPECT_EQ(fen(), before);
}

TEST_F(EngineTest, CommandsAreCarriedOutInQueueOrder) {
    EXPECT_EQ(run({"position startpos moves e2e4", "isready", "ucinewgame", "isready",
                   "position startpos moves d2d4"}),
              "readyok\nreadyok\n");
    // Only d2d4 is on the board: the last "position" starts from scratch and does not add to e2e4.
    EXPECT_EQ(fen(), "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq - 0 1");
}

TEST_F(EngineTest, UcinewgameReturnsToTheStartPositionSilently) {
    // Starts from other pieces and from counters 7 and 30, so that a reset which forgot the
    // counters would show in the FEN.
    run({"position fen 4k3/8/8/8/8/8/8/4K3 w - - 7 30 moves e1e2"});
    EXPECT_EQ(run({"ucinewgame"}), "");
    EXPECT_EQ(fen(), StartPositionFen);
}

TEST_F(EngineTest, FallbackCommandItselfGivesBareKingsWithLegalMoves) {
    run({FallbackPositionCommand});
    EXPECT_EQ(fen(), BareKingsFen);
    // The king on a1 can go to a2, b1 and b2, so the fallback is a position that can be searched.
    EXPECT_EQ(legal_move_count(), 3);
}

// All commands of a case go into one batch, and only the position after the last one is compared.
// An earlier command is there to show what a later one keeps or replaces.
struct PositionCase {
    const char* name;
    std::vector<std::string> commands;
    std::string expected_fen;
};

// Test listings name the case, not the bytes of the struct.
void PrintTo(const PositionCase& position_case, std::ostream* out) { *out << position_case.name; }

// Adds the parameter to EngineTest through WithParamInterface, since TestWithParam would bring in
// a second test base class.
class PositionCommandTest : public EngineTest, public testing::WithParamInterface<PositionCase> {};

TEST_P(PositionCommandTest, LeavesTheExpectedGamePositionWithoutPrinting) {
    // Holds for refused FENs and illegal moves too: the engine reports neither.
    EXPECT_EQ(run(GetParam().commands), "");
    EXPECT_EQ(fen(), GetParam().expected_fen);
}

// Expected positions were checked with stockfish ("position ...", then "d").
// clang-format off
const PositionCase PositionCases[] = {
    // Well-formed commands.
    {"startpos", {"position startpos moves e2e4", "position startpos"}, StartPositionFen},
    {"startpos_moves",
        {"position startpos moves e2e4 e7e5"},
        "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2"},
    {"startpos_moves_with_extra_blanks",
        {"position   startpos  moves\te2e4   e7e5  "},
        "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2"},
    {"startpos_moves_knights_back_and_forth",
        {"position startpos moves g1f3 g8f6 f3g1 f6g8 g1f3"},
        "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 5 3"},
    {"testpos",
        {"position testpos"},
        "b4bN1/4p1p1/1Q1p2K1/q1np4/3p1Rnk/6pr/4Rppr/3N4 w - - 0 1"},
    {"fen", {"position fen 4k3/8/8/8/8/8/8/4K3 b - - 12 40"}, "4k3/8/8/8/8/8/8/4K3 b - - 12 40"},
    {"fen_without_counters_at_line_end",
        {"position fen 4k3/8/8/8/8/8/8/4K3 b - -"}, "4k3/8/8/8/8/8/8/4K3 b - - 0 1"},
    {"fen_moves_castling_both_notations",
        {"position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1g1 e8a8"},
        "2kr3r/8/8/8/8/8/8/R4RK1 w - - 2 2"},
    {"startpos_moves_en_passant",
        {"position startpos moves e2e4 d7d5 e4e5 f7f5 e5f6"},
        "rnbqkbnr/ppp1p1pp/5P2/3p4/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 3"},
    {"startpos_moves_en_passant_square_kept",
        {"position startpos moves e2e4 d7d5 e4e5 f7f5"},
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3"},
    {"fen_moves_promotions",
        {"position fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves a7a8n e8d7"},
        "N7/3k4/8/8/8/8/8/4K3 w - - 1 2"},
    {"unknown_first_word_keeps_the_position",
        {"position startpos moves e2e4", "position sideways moves e7e5"},
        "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2"},
    {"no_moves_word_ignores_the_rest",
        {"position startpos e2e4 moves e2e4"}, StartPositionFen},

    // Bad moves: the moves before stand, the rest of the line is dropped.
    {"illegal_move_of_the_side_not_to_move",
        {"position startpos moves e2e4 d2d4 e7e5"},
        "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"},
    {"illegal_move_from_an_empty_square",
        {"position startpos moves e2e4 e7e5 e2e4 g8f6"},
        "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2"},
    {"illegal_move_into_check",
        {"position fen 4k3/8/8/8/8/8/r7/4K3 w - - 0 1 moves e1f1 e8d8 f1f2 d8c8"},
        "3k4/8/8/8/8/8/r7/5K2 w - - 2 2"},
    {"illegal_move_leaving_a_pinned_piece",
        {"position fen 4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1 moves e2d3 e7e1"},
        "4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1"},
    {"illegal_castling_through_check",
        {"position fen 4k3/8/8/8/8/8/5r2/4K2R w K - 0 1 moves e1g1 f2f1"},
        "4k3/8/8/8/8/8/5r2/4K2R w K - 0 1"},
    {"pawn_to_last_rank_without_promotion",
        {"position fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves a7a8 e8d7"},
        "4k3/P7/8/8/8/8/8/4K3 w - - 0 1"},
    {"capital_promotion_letter",
        {"position fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves a7a8Q e8d7"},
        "4k3/P7/8/8/8/8/8/4K3 w - - 0 1"},
    {"malformed_move_text",
        {"position startpos moves e2e4 e7e zz e7e5"},
        "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"},
    {"null_move_text",
        {"position startpos moves e2e4 0000 e7e5"},
        "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"},
    {"move_text_off_the_board",
        {"position startpos moves e2e4 i7i5 e7e5"},
        "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"},
    {"move_after_mate",
        {"position startpos moves f2f3 e7e5 g2g4 d8h4 e1f2"},
        "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3"},

    // Refused FENs: the rest of the command is abandoned and bare kings are set instead.
    {"fen_without_kings", {"position fen 8/8/8/8/8/8/8/8 w - - 0 1"}, BareKingsFen},
    {"fen_without_counters_takes_moves_into_the_fen",
        {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - moves e2e4 e7e5"},
        BareKingsFen},
    {"fen_without_castling_field", {"position fen 4k3/8/8/8/8/8/8/4K3 w"}, BareKingsFen},
    {"fen_without_en_passant_field", {"position fen 4k3/8/8/8/8/8/8/4K3 w -"}, BareKingsFen},
    {"fen_with_text_counters", {"position fen 4k3/8/8/8/8/8/8/4K3 w - - x y"}, BareKingsFen},
    {"fen_with_pawn_on_first_rank",
        {"position fen 4k3/8/8/8/8/8/8/P3K3 w - - 0 1 moves e1e2"}, BareKingsFen},
    {"fen_with_unknown_piece_letter",
        {"position fen 4k3/8/8/8/8/8/8/X3K3 w - - 0 1 moves e1e2"}, BareKingsFen},
    {"fen_with_side_not_to_move_in_check",
        {"position fen 4k3/4R3/8/8/8/8/8/4K3 w - - 0 1 moves e7e8"}, BareKingsFen},
    {"fen_garbage", {"position startpos moves e2e4", "position fen garbage"}, BareKingsFen},
    {"fen_nothing", {"position fen"}, BareKingsFen},
    {"fen_refused_then_position_sets_up_again",
        {"position fen garbage", "position startpos moves e2e4 e7e5"},
        "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases,
                         PositionCommandTest,
                         testing::ValuesIn(PositionCases),
                         test::CaseName());

// Random games played with the engine's own move generator, sent as "position" commands to
// the engine and to stockfish: both must reach the same position. Castling moves are sent
// to the engine in either notation at random. A move the side to move cannot make, put in
// at random, must leave the position of the moves before it.
class StockfishOracle {
public:
    // Reads up to "uciok", so that the greeting and option list are out of the way before the
    // first question. The loop also ends when no line arrives in time.
    explicit StockfishOracle(const std::string& path) : process({path}) {
        process.send("uci\n");
        while (const auto line = process.read_line(e2e::answer_timeout())) {
            if (*line == "uciok")
                break;
        }
    }

    // Sends the position, "d" to print it and "isready" to mark the end. Reading on to "readyok"
    // after the FEN is found matters, because the unread rest would otherwise be taken for part of
    // the next answer.
    std::string fen_after(const std::string& position_command) {
        process.send(position_command + "\nd\nisready\n");
        std::string fen;
        while (const auto line = process.read_line(e2e::answer_timeout())) {
            // The prefix "Fen: " is five characters long, and the FEN is everything after it.
            if (line->rfind("Fen: ", 0) == 0)
                fen = line->substr(5);
            if (*line == "readyok")
                break;
        }
        // Empty if no FEN line came, which matches no position of the engine and so fails the
        // comparison.
        return fen;
    }

private:
    e2e::EngineProcess process;
};

// Both lists describe the same game, move for move, so an index or a count means the same in
// either.
struct RandomGame {
    std::vector<std::string> standard_texts;  // as stockfish reads them
    std::vector<std::string> engine_texts;    // castling sometimes written king onto rook
};

// Plays at most the given number of plies and stops early at mate or stalemate, so the lists may
// be shorter. The same start, seed and generated move order give the same game again, which makes
// a failure repeatable.
RandomGame play_random_game(const std::string& fen, unsigned seed, int plies) {
    ChessPosition position(test::board_tables());
    position.fen(fen);
    std::mt19937 random(seed);
    RandomGame game;
    for (int ply = 0; ply < plies; ++ply) {
        // Built anew for every ply, because make_move has changed the position since the last one.
        MoveGenContext context(position);
        MoveList list;
        generate_legal_moves(context, position, list);
        // Also keeps the remainder below from dividing by zero.
        if (list.count == 0)
            break;
        // A plain remainder is used because the standard fixes the numbers mt19937 yields, but not
        // how its distributions turn them into a range.
        const Move move = list.entries[random() % unsigned(list.count)].move;
        game.standard_texts.push_back(move_text(move, false));
        // Draws a number for every move, castling or not, so each ply uses up exactly two.
        game.engine_texts.push_back(move_text(move, random() % 2 == 0));
        make_move(position, move);
    }
    return game;
}

// Writes the first count moves, which must not exceed the size of the list. With a count of 0 the
// command ends in a bare "moves", which both engines have to accept.
std::string position_command(const std::string& fen,
                             const std::vector<std::string>& moves,
                             std::size_t count) {
    std::string command = "position fen " + fen + " moves";
    for (std::size_t i = 0; i < count; ++i)
        command += " " + moves[i];
    return command;
}

TEST_F(EngineTest, RandomGamesReachTheSamePositionsAsStockfish) {
    const auto stockfish = e2e::find_stockfish();
    if (!stockfish)
        GTEST_SKIP() << "stockfish not found (/usr/games/stockfish or PATH): oracle skipped";
    StockfishOracle oracle(*stockfish);

    const std::string starts[] = {
        StartPositionFen,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    };
    for (const std::string& start : starts) {
        for (unsigned seed = 1; seed <= 4; ++seed) {
            const RandomGame game = play_random_game(start, seed, 120);
            const std::size_t length = game.standard_texts.size();
            // Checks the position after 0, 9, 18 and so on moves, which is 14 points for a full
            // game of 120. Each command replays the game from its start, so an error in one point
            // does not carry over to the next.
            for (std::size_t count = 0; count <= length; count += 9) {
                const std::string expected =
                    oracle.fen_after(position_command(start, game.standard_texts, count));
                // The engine gets the mixed castling notation while stockfish got the standard
                // one, yet the FENs must be equal.
                run({position_command(start, game.engine_texts, count)});
                ASSERT_EQ(fen(), expected) << "after " << count << " moves from " << start;
                // The last move made again: its piece has left the square, or the other
                // side is to move; either way it cannot be made.
                if (count > 0) {
                    // For a count of 9 the list becomes moves 1 to 9, move 9 again, then the rest
                    // of the game. The engine must stop at the repeat, so the expected FEN is
                    // still the one after 9 moves.
                    std::vector<std::string> with_bad = game.engine_texts;
                    with_bad.insert(with_bad.begin() + std::ptrdiff_t(count),
                                    game.engine_texts[count - 1]);
                    // The list is one longer than the game now. Sending all of it shows that the
                    // moves behind the bad one are dropped and not tried.
                    run({position_command(start, with_bad, length + 1)});
                    ASSERT_EQ(fen(), expected) << "after a repeated move " << count;
                }
            }
        }
    }
}

}  // namespace
}  // namespace korvane
