// Complete builds of the two tables the engine uses, checked against what is published
// about these endings and against minimax over every position's successors. Each table
// takes a few seconds to build and CTest runs every test in a process of its own, so each
// test here checks several things on the table it has built.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "egt4_test_support.h"
#include "endgame/egt4_pieces.h"

namespace korvane {
namespace {

using egt4_test::attack_tables;
using egt4_test::complete_table;
using egt4_test::fen_of;

struct EndingCase {
    const char* label;
    Piece piece1;
    // Published: the longest forced mate with the stronger side to move.
    int longest_mate_plies;
    // Measured on this build once the minimax check below had passed.
    int longest_loss_plies;  // stronger side wins, weaker side to move
    int longest_black_win_plies;
    long won;
    long drawn;
    long illegal;
};

void PrintTo(const EndingCase& c, std::ostream* out) { *out << c.label; }

const EndingCase KbnkCase{"KBNK", white_knight, 65, 66, -1, 3439007, 527147, 1276726};
const EndingCase KqkrCase{"KQKR", white_queen, 69, 70, 37, 3086362, 117388, 2039130};

int plies_of(std::uint8_t entry) { return entry & 127; }

std::string move_text(Move m) {
    return m.is_null() ? "none" : square_name(m.from()) + square_name(m.to());
}

class Egt4CompleteTest : public ::testing::TestWithParam<EndingCase> {
protected:
    Egt4Pieces& table() { return complete_table(GetParam().piece1); }
};

TEST_P(Egt4CompleteTest, LongestMatesAndCountsMatchTheKnownFigures) {
    Egt4Pieces& t = table();
    int longest_white_to_move = -1, longest_black_to_move = -1, longest_black_win = -1;
    long won = 0, drawn = 0, illegal = 0, undecided = 0, twins_differing = 0;
    for (std::uint32_t index = 0; index < Egt4Pieces::EntryCount; ++index) {
        const std::uint8_t entry = t.entry(index);
        twins_differing += entry != t.entry(Egt4Pieces::diagonal_twin(index));
        if (entry == Egt4Pieces::DrawEntry)
            ++drawn;
        else if (entry == Egt4Pieces::IllegalEntry)
            ++illegal;
        else if (entry == Egt4Pieces::UnknownEntry)
            ++undecided;
        else if (++won; entry >= Egt4Pieces::BlackWinBase)
            longest_black_win = std::max(longest_black_win, plies_of(entry));
        else if (index & 1)
            longest_white_to_move = std::max(longest_white_to_move, plies_of(entry));
        else
            longest_black_to_move = std::max(longest_black_to_move, plies_of(entry));
    }
    EXPECT_EQ(longest_white_to_move, GetParam().longest_mate_plies);
    EXPECT_EQ(longest_black_to_move, GetParam().longest_loss_plies);
    EXPECT_EQ(longest_black_win, GetParam().longest_black_win_plies);
    EXPECT_EQ(won, GetParam().won);
    EXPECT_EQ(drawn, GetParam().drawn);
    EXPECT_EQ(illegal, GetParam().illegal);
    EXPECT_EQ(undecided, 0);
    EXPECT_EQ(twins_differing, 0);
}

// Every won position has a successor one ply nearer and none nearer, every lost one only
// successors won by the opponent, the slowest one ply nearer, and every draw neither.
TEST_P(Egt4CompleteTest, EveryEntryIsTheMinimaxOfItsSuccessors) {
    EXPECT_EQ(egt4_test::count_inconsistent_entries(table(), 1000, Egt4Pieces::DrawEntry), 0);
}

// Plays best_move for the winner and the slowest loss for the loser from a longest
// position; returns the number of plies until the loser has no move left.
int play_out(Egt4Pieces& t, std::uint32_t start) {
    t.set_from_index(start);
    int plies = 0;
    for (; plies <= 200; ++plies) {
        const std::string fen = fen_of(t);
        const Move best = t.best_move(fen);
        if (t.side_to_move() == white) {
            EXPECT_FALSE(best.is_null()) << fen;
            t.make_move(best);
            continue;
        }
        EXPECT_TRUE(best.is_null()) << fen;
        MoveList moves;
        t.generate_moves(moves);
        Move slowest;
        int slowest_plies = -1;
        for (const MoveEntry& entry : moves) {
            t.make_move(entry.move);
            const std::uint8_t next = t.is_legal_position() ? t.entry(t.index()) : 255;
            t.unmake_move(entry.move);
            if (next < Egt4Pieces::BlackWinBase && plies_of(next) > slowest_plies) {
                slowest = entry.move;
                slowest_plies = plies_of(next);
            }
        }
        if (slowest.is_null())
            break;
        t.make_move(slowest);
    }
    return plies;
}

// best_move reaches the best value there is (one ply nearer for the winner, the draw in a
// draw), no earlier move in generation order reaches it, and the loser gets no move.
TEST_P(Egt4CompleteTest, BestMoveIsTheFirstOptimalMoveAndMatesOnTime) {
    Egt4Pieces& t = table();
    std::mt19937 random(21);
    std::uniform_int_distribution<std::uint32_t> any_index(0, Egt4Pieces::EntryCount - 1);
    for (int checked = 0; checked < 3000;) {
        const std::uint32_t index = any_index(random);
        if (t.entry(index) == Egt4Pieces::IllegalEntry)
            continue;
        ++checked;
        t.set_from_index(index);
        const std::string fen = fen_of(t);
        const int current = t.eval(index);
        const bool mover_loses = current != 0 && (current > 0) != (t.side_to_move() == white);
        const int wanted = current == 0 ? 0 : current + (current > 0 ? 1 : -1);
        MoveList moves;
        t.generate_moves(moves);
        Move first_optimal;
        for (const MoveEntry& entry : moves) {
            t.make_move(entry.move);
            const bool legal = t.is_legal_position();
            const int next = legal ? t.eval(t.index()) : 0;
            t.unmake_move(entry.move);
            if (legal && next == wanted && !mover_loses) {
                first_optimal = entry.move;
                break;
            }
        }
        ASSERT_EQ(move_text(t.best_move(fen)), move_text(first_optimal)) << fen;
    }

    std::uint32_t longest = 0;
    for (std::uint32_t index = 1; index < Egt4Pieces::EntryCount && longest == 0; index += 2)
        if (t.entry(index) == GetParam().longest_mate_plies)
            longest = index;
    ASSERT_NE(longest, 0u);
    EXPECT_EQ(play_out(t, longest), GetParam().longest_mate_plies);
    EXPECT_EQ(t.entry(t.index()), 0) << fen_of(t);
}

INSTANTIATE_TEST_SUITE_P(Endings,
                         Egt4CompleteTest,
                         ::testing::Values(KbnkCase, KqkrCase),
                         [](const auto& test) { return std::string(test.param.label); });

// ---------------------------------------------------------------------------------------

struct KnownCase {
    const char* label;
    Piece piece1;
    const char* fen;
    int score;  // white's point of view
    const char* best_move;
    Piece captured;
};

// Both tables complete, one process, a table of positions. The longer mates were
// confirmed with stockfish "go mate N" (mate 8 and mate 13 found, nothing shorter).
TEST(Egt4KnownPositionsTest, CompleteTablesGiveTheKnownScoresAndMoves) {
    const KnownCase cases[] = {
        {"mate in two, white to move", white_queen, "1k6/8/1K6/8/8/8/8/Q2r4 w", 30000 - 3, "a1a7",
         no_piece},
        {"mate in one", white_queen, "1k6/8/1K6/8/8/8/8/Q7 w", 30000 - 1, "a1h8", no_piece},
        {"checkmated, black to move", white_queen, "1k6/1Q6/1K6/8/8/8/8/8 b", 30000, "none",
         no_piece},
        {"rook mates, white to move", white_queen, "8/8/8/8/8/1k6/8/K6r w", -30000, "none",
         no_piece},
        {"the hanging rook is taken", white_queen, "8/8/8/1k6/8/8/4K3/r6Q w", 30000 - 15, "h1a1",
         black_rook},
        {"the rook takes the queen", white_queen, "8/8/8/1K6/8/3k4/8/Q6r b", -30000 + 25, "h1a1",
         white_queen},
        {"queen against king, black lost", white_queen, "1k6/8/1K6/8/8/8/8/Q7 b", 30000 - 4, "none",
         no_piece},
        {"stalemate", white_queen, "k7/8/1Q6/8/8/8/8/K7 b", 0, "none", no_piece},
        {"knight captured", white_knight, "4k3/8/8/8/8/8/8/2B1K3 w", 0, "c1b2", no_piece},
        {"bishop captured", white_knight, "4k3/8/8/8/8/8/8/1N2K3 b", 0, "e8d7", no_piece},
        {"bare kings", white_knight, "4k3/8/8/8/8/8/8/4K3 w", 0, "e1d1", no_piece},
        {"black keeps the draw by taking", white_knight, "8/8/8/8/8/8/2k5/1N2K1B1 b", 0, "c2b1",
         white_knight},
        {"bishop and knight, black lost", white_knight, "8/8/8/4k3/8/8/8/1NB1K3 b", 30000 - 60,
         "none", no_piece},
    };
    for (const KnownCase& c : cases) {
        SCOPED_TRACE(c.label);
        Egt4Pieces& table = complete_table(c.piece1);
        table.set_from_fen(c.fen);
        EXPECT_EQ(table.eval(table.index()), c.score);
        const Move best = table.best_move(c.fen);
        EXPECT_EQ(move_text(best), c.best_move);
        EXPECT_EQ(best.capture(), c.captured);
    }
}

// ---------------------------------------------------------------------------------------

// What needs more plies than the step limit is a draw: with a limit of 20 the table must
// equal the complete one up to 20 plies and be drawn beyond.
TEST(Egt4BuildTest, WinsLongerThanTheStepLimitCountAsDraws) {
    Egt4Pieces limited(attack_tables(), white_knight, white_bishop);
    limited.set_step_limit(20);
    egt4_test::build_completely(limited);
    EXPECT_EQ(limited.progress(), 21);
    const Egt4Pieces& complete = complete_table(white_knight);
    long mismatches = 0;
    for (std::uint32_t index = 0; index < Egt4Pieces::EntryCount; ++index) {
        const std::uint8_t full = complete.entry(index);
        const bool too_far = full < Egt4Pieces::DrawEntry && plies_of(full) > 20;
        mismatches += limited.entry(index) != (too_far ? Egt4Pieces::DrawEntry : full);
    }
    EXPECT_EQ(mismatches, 0);
}

// The draws are written when the last step is done; one further call completes the table,
// and from then on advancing reports ready and changes nothing.
TEST(Egt4BuildTest, AdvancingACompleteTableChangesNothing) {
    Egt4Pieces table(attack_tables(), white_queen, black_rook);
    table.set_step_limit(4);
    bool ready = false;
    while (!ready)
        ready = table.advance();
    EXPECT_EQ(table.progress(), 4);
    EXPECT_FALSE(table.is_ready());
    table.set_from_fen("r7/8/8/4k3/8/8/8/4K2Q b");  // far from any mate: drawn by the limit
    EXPECT_EQ(table.eval(table.index()), 0);
    while (!table.is_ready())
        table.advance();
    EXPECT_EQ(table.progress(), 5);
    const auto checksum = [&table] {
        std::uint64_t sum = 0;
        for (std::uint32_t index = 0; index < Egt4Pieces::EntryCount; ++index)
            sum = sum * 31 + table.entry(index);
        return sum;
    };
    const std::uint64_t before = checksum();
    EXPECT_TRUE(table.advance());
    EXPECT_EQ(table.progress(), 5);
    EXPECT_EQ(checksum(), before);
}

}  // namespace
}  // namespace korvane
