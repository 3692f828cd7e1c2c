/*
 * Checks the table of late move reductions, looked up by depth and move index: where it is zero,
 * its floor of one ply, sample entries, its growth along both axes and its clamping at the edges.
 */
#include "tree_search/classic/late_move_reductions.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(LateMoveReductionsTest, ShallowRowsAndTheFirstMoveAreNeverReduced) {
    const LateMoveReductions lmr;
    for (int d = 0; d < 5; ++d) {
        for (int i = 0; i <= 255; ++i)
            ASSERT_EQ(lmr.reduction(d, i), 0) << d << " " << i;
    }
    for (int d = 5; d <= 101; ++d)
        EXPECT_EQ(lmr.reduction(d, 0), 0) << d;
}

TEST(LateMoveReductionsTest, EveryLaterMoveLosesAtLeastOnePlyFromDepthFive) {
    const LateMoveReductions lmr;
    for (int d = 5; d <= 101; ++d) {
        for (int i = 1; i <= 255; ++i)
            ASSERT_GE(lmr.reduction(d, i), 1) << d << " " << i;
    }
}

struct ReductionCase {
    int depth;
    int index;
    int expected;
};

// Two cases rest on the floor of one ply: 0.82 truncates to 0, and ln 5 * ln(1 / 1.9) = -1.03 is
// negative, yet both must give 1.
TEST(LateMoveReductionsTest, MatchesHandComputedEntries) {
    // ln(d) * ln(i / 1.9), truncated: ln 101 * ln(255 / 1.9) = 4.615 * 4.899 = 22.6;
    // ln 41 * ln(242 / 1.9) = 17.999995 (the entry closest to a whole number);
    // ln 10 * ln(20 / 1.9) = 5.42; ln 5 * ln(4 / 1.9) = 1.198; ln 6 * ln(3 / 1.9) = 0.82.
    const ReductionCase cases[] = {
        {101, 255, 22}, {41, 242, 17}, {10, 20, 5}, {5, 4, 1}, {6, 3, 1}, {5, 1, 1},
    };
    const LateMoveReductions lmr;
    for (const ReductionCase& c : cases)
        EXPECT_EQ(lmr.reduction(c.depth, c.index), c.expected) << c.depth << " " << c.index;
}

TEST(LateMoveReductionsTest, GrowsWithDepthAndIndex) {
    const LateMoveReductions lmr;
    // The loops stop at 100 and 254 because the checks also read d + 1 and i + 1.
    for (int d = 5; d < 101; ++d) {
        for (int i = 1; i < 255; ++i) {
            ASSERT_LE(lmr.reduction(d, i), lmr.reduction(d + 1, i));
            ASSERT_LE(lmr.reduction(d, i), lmr.reduction(d, i + 1));
        }
    }
}

TEST(LateMoveReductionsTest, OutOfRangeArgumentsUseTheEdgeOfTheTable) {
    const LateMoveReductions lmr;
    // Both arguments clamp, so (140, 300) reads the corner entry, 22.
    EXPECT_EQ(lmr.reduction(140, 300), lmr.reduction(101, 255));
    EXPECT_EQ(lmr.reduction(-3, -1), 0);
}

}  // namespace
}  // namespace korvane
