// The win/draw/loss chances of UCI_ShowWDL.

#include "protocol/wdl_model.h"

#include <gtest/gtest.h>

#include "tests/support/case_name.h"
#include "tests/support/positions.h"
#include "tree_search/transposition_table.h"

namespace korvane {
namespace {

// Below, inside and above the clamped range, and past what a position holds without promotions.
constexpr int Materials[] = {0, 5, 16, 17, 30, 45, 58, 70, 78, 79, 120};

// Three shares rounded separately could add up to 999 or 1001. The scores include both sides of
// zero, the values around -4000 and the last ones short of a mate score on either side.
TEST(WdlModelTest, SharesAreWholePerMilleSummingTo1000AtEveryScore) {
    // clang-format off
    const int scores[] = {-MateScore, -MateBound + 1, -20000, -4001, -4000, -2000, -500, -1,
                          0, 1, 37, 250, 2000, 4001, MateBound - 1};
    // clang-format on
    for (const int material : Materials) {
        for (const int score : scores) {
            const WinDrawLoss wdl = win_draw_loss(score, material);
            EXPECT_EQ(wdl.win + wdl.draw + wdl.loss, 1000) << score << " at " << material;
            for (const int share : {wdl.win, wdl.draw, wdl.loss}) {
                EXPECT_GE(share, 0) << score << " at " << material;
                EXPECT_LE(share, 1000) << score << " at " << material;
            }
        }
    }
}

// Walks the scores one point at a time from -3000 to 3000 and compares each result with its
// neighbour. Equal neighbours are allowed, since shares in whole per mille often stay the same
// over one point.
TEST(WdlModelTest, WinsGrowAndLossesShrinkWithTheScoreAndAnEvenScoreIsEven) {
    for (const int material : Materials) {
        WinDrawLoss before = win_draw_loss(-3000, material);
        for (int score = -2999; score <= 3000; ++score) {
            const WinDrawLoss wdl = win_draw_loss(score, material);
            // Fatal checks end the test at the first break, rather than reporting up to 6000
            // failures for each material.
            ASSERT_GE(wdl.win, before.win) << score << " at " << material;
            ASSERT_LE(wdl.loss, before.loss) << score << " at " << material;
            before = wdl;
        }
        const WinDrawLoss even = win_draw_loss(0, material);
        // As the shares sum to 1000, equal wins and losses leave an even number of draws, 1000 - 2
        // * win.
        EXPECT_EQ(even.win, even.loss) << material;
        // A large advantage is a near-certain result, and beyond the scores the model is
        // evaluated at, a certain one.
        EXPECT_GE(win_draw_loss(2000, material).win, 950) << material;
        EXPECT_GE(win_draw_loss(-2000, material).loss, 950) << material;
        EXPECT_EQ(win_draw_loss(4000, material), (WinDrawLoss{1000, 0, 0})) << material;
        EXPECT_EQ(win_draw_loss(-4000, material), (WinDrawLoss{0, 0, 1000})) << material;
    }
}

TEST(WdlModelTest, MateScoresAreSureResults) {
    for (const int material : Materials) {
        // MateBound itself already counts as mate, on both signs; the first test covers the score
        // one point nearer to zero.
        EXPECT_EQ(win_draw_loss(MateBound, material), (WinDrawLoss{1000, 0, 0}));
        EXPECT_EQ(win_draw_loss(MateScore - 1, material), (WinDrawLoss{1000, 0, 0}));
        EXPECT_EQ(win_draw_loss(-MateBound, material), (WinDrawLoss{0, 0, 1000}));
        EXPECT_EQ(win_draw_loss(-MateScore, material), (WinDrawLoss{0, 0, 1000}));
    }
}

// Material is clamped to the range the fit covers.
TEST(WdlModelTest, MaterialOutsideTheFittedRangeCountsAsItsEnds) {
    for (const int score : {-300, 0, 80, 900}) {
        // The scores lie on both sides of zero and include it, so a clamp that worked for one sign
        // only would show.
        EXPECT_EQ(win_draw_loss(score, 0), win_draw_loss(score, WdlMaterialMin)) << score;
        EXPECT_EQ(win_draw_loss(score, 103), win_draw_loss(score, WdlMaterialMax)) << score;
    }
}

struct MaterialCase {
    const char* name;
    const char* fen;
    // Expected total for both sides with pawn 1, knight and bishop 3, rook 5 and queen 9. The
    // start position gives 2 * (8 + 12 + 10 + 9) = 78, and rook and pawn against bishop gives 5 +
    // 1 + 3 = 9.
    int material;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MaterialCase; otherwise a failure would print the raw bytes of the struct.
void PrintTo(const MaterialCase& material_case, std::ostream* out) { *out << material_case.name; }

class WdlMaterialTest : public testing::TestWithParam<MaterialCase> {};

TEST_P(WdlMaterialTest, CountsEveryManButTheKingsForBothSides) {
    // Both kings are on the board in these positions and must add nothing, which the bare_kings
    // case shows with a total of 0.
    EXPECT_EQ(wdl_material(*test::position_from(GetParam().fen)), GetParam().material);
}

// clang-format off
const MaterialCase MaterialCases[] = {
    {"start_position", StartPositionFen, 78},
    {"bare_kings", "8/8/8/8/8/8/8/K6k w - - 0 1", 0},
    {"rook_and_pawn_against_bishop", "8/8/4k3/8/3b4/8/1P2K3/R7 b - - 0 60", 9},
    {"four_queens_after_promotions", "QQ6/8/8/7k/8/8/7q/Q3K3 w - - 0 80", 36},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Positions,
                         WdlMaterialTest,
                         testing::ValuesIn(MaterialCases),
                         test::CaseName());

}  // namespace
}  // namespace korvane
