// The accumulator's update by a move's input changes gives the rows a refresh of the
// position after the move gives, for every way a move can displace men: castling in its
// standard and Chess960 forms (king or rook staying put, king and rook trading squares), en
// passant, promotions with and without a capture, and the null move.

#include <gtest/gtest.h>

#include <string>

#include "board/make_move.h"
#include "board/move_text.h"
#include "network/accumulator.h"
#include "tests/support/case_name.h"
#include "tests/support/positions.h"

namespace korvane {
namespace {

struct MoveCase {
    std::string name;
    std::string fen;
    std::string move;  // coordinate text; castling as the king onto its rook
    int removed;
    int added;
};

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class AccumulatorUpdateTest : public testing::TestWithParam<MoveCase> {};

TEST_P(AccumulatorUpdateTest, EqualsARefreshAfterTheMove) {
    const MoveCase& c = GetParam();
    auto position = test::position_from(c.fen);
    network::Accumulator before;
    network::refresh(before, position->board);
    const Move m = c.move.empty() ? Move{} : legal_move_from_text(*position, c.move);
    ASSERT_TRUE(c.move.empty() || !m.is_null()) << c.move << " is not legal here";

    const network::InputChange change = network::input_change(m);
    EXPECT_EQ(change.removed_count, c.removed);
    EXPECT_EQ(change.added_count, c.added);
    network::Accumulator after;
    network::update(before, after, change);
    make_move(*position, m);
    network::Accumulator expected;
    network::refresh(expected, position->board);
    EXPECT_EQ(after, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Moves,
    AccumulatorUpdateTest,
    testing::Values(
        MoveCase{"QuietMove", StartPositionFen, "g1f3", 1, 1},
        MoveCase{"Capture", "4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", 2, 1},
        MoveCase{"WhiteCastlesShort", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1h1", 2, 2},
        MoveCase{"BlackCastlesLong", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8a8", 2, 2},
        // Chess960: the king already on its castled square, only the rook moves.
        MoveCase{"Chess960KingStays", "1k6/8/8/8/8/8/8/6KR w H - 0 1", "g1h1", 2, 2},
        // The rook already on its castled square, only the king moves.
        MoveCase{"Chess960RookStays", "1k6/8/8/8/8/8/8/4KR2 w F - 0 1", "e1f1", 2, 2},
        // King and rook trade squares.
        MoveCase{"Chess960KingAndRookSwap", "k7/8/8/8/8/8/8/5KR1 w G - 0 1", "f1g1", 2, 2},
        MoveCase{"Chess960BlackCastlesLong", "1r4kr/8/8/8/8/8/8/1R4KR b BHbh - 0 1", "g8b8", 2, 2},
        MoveCase{"WhiteEnPassant", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 2, 1},
        MoveCase{"BlackEnPassant", "4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", "e4d3", 2, 1},
        MoveCase{"PromotionWithCapture", "1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7b8q", 2, 1},
        MoveCase{"UnderpromotionWithoutCapture", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8n", 1, 1},
        MoveCase{"BlackPromotesToARook", "4k3/8/8/8/8/8/p7/4K3 b - - 0 1", "a2a1r", 1, 1},
        MoveCase{"NullMove", StartPositionFen, "", 0, 0}),
    test::CaseName());

}  // namespace
}  // namespace korvane
