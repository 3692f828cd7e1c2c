// The win/draw/loss chances of UCI_ShowWDL.

#include "protocol/wdl_model.h"

#include <gtest/gtest.h>

#include "tree_search/transposition_table.h"

namespace korvane {
namespace {

// Below, inside and above the clamped range, up to the largest move number a FEN can give.
constexpr int MoveNumbers[] = {1, 7, 8, 20, 40, 60, 90, 120, 121, 65535};

TEST(WdlModelTest, SharesAreWholePerMilleSummingTo1000AtEveryScore) {
    // clang-format off
    const int scores[] = {-MateScore, -MateBound + 1, -20000, -4001, -4000, -2000, -500, -1,
                          0, 1, 37, 250, 2000, 4001, MateBound - 1};
    // clang-format on
    for (const int move : MoveNumbers) {
        for (const int score : scores) {
            const WinDrawLoss wdl = win_draw_loss(score, move);
            EXPECT_EQ(wdl.win + wdl.draw + wdl.loss, 1000) << score << " at " << move;
            for (const int share : {wdl.win, wdl.draw, wdl.loss}) {
                EXPECT_GE(share, 0) << score << " at " << move;
                EXPECT_LE(share, 1000) << score << " at " << move;
            }
        }
    }
}

TEST(WdlModelTest, WinsGrowAndLossesShrinkWithTheScoreAndAnEvenScoreIsEven) {
    for (const int move : MoveNumbers) {
        WinDrawLoss before = win_draw_loss(-3000, move);
        for (int score = -2999; score <= 3000; ++score) {
            const WinDrawLoss wdl = win_draw_loss(score, move);
            ASSERT_GE(wdl.win, before.win) << score << " at " << move;
            ASSERT_LE(wdl.loss, before.loss) << score << " at " << move;
            before = wdl;
        }
        const WinDrawLoss even = win_draw_loss(0, move);
        EXPECT_EQ(even.win, even.loss) << move;
        // A large advantage is a near-certain result, and beyond the scores the model is
        // evaluated at, a certain one.
        EXPECT_GE(win_draw_loss(2000, move).win, 950) << move;
        EXPECT_GE(win_draw_loss(-2000, move).loss, 950) << move;
        EXPECT_EQ(win_draw_loss(4000, move), (WinDrawLoss{1000, 0, 0})) << move;
        EXPECT_EQ(win_draw_loss(-4000, move), (WinDrawLoss{0, 0, 1000})) << move;
    }
}

TEST(WdlModelTest, MateScoresAreSureResults) {
    for (const int move : MoveNumbers) {
        EXPECT_EQ(win_draw_loss(MateBound, move), (WinDrawLoss{1000, 0, 0}));
        EXPECT_EQ(win_draw_loss(MateScore - 1, move), (WinDrawLoss{1000, 0, 0}));
        EXPECT_EQ(win_draw_loss(-MateBound, move), (WinDrawLoss{0, 0, 1000}));
        EXPECT_EQ(win_draw_loss(-MateScore, move), (WinDrawLoss{0, 0, 1000}));
    }
}

// The move number is clamped to the range the fit covers.
TEST(WdlModelTest, MoveNumbersOutsideTheFittedRangeCountAsItsEnds) {
    for (const int score : {-300, 0, 80, 900}) {
        EXPECT_EQ(win_draw_loss(score, 1), win_draw_loss(score, WdlFirstMove)) << score;
        EXPECT_EQ(win_draw_loss(score, 9999), win_draw_loss(score, WdlLastMove)) << score;
    }
}

}  // namespace
}  // namespace korvane
