// The totals line of "bench".

#include "protocol/bench.h"

#include <gtest/gtest.h>

#include <limits>

namespace korvane {
namespace {

// Pins down the speed figure as nodes times 1000 over milliseconds, with a zero time and a result
// too large for 32 bits as special cases.
TEST(BenchNodesPerSecondTest, RoundsToTheNearestWholeNumberWithHalvesAwayFromZero) {
    EXPECT_EQ(bench_nodes_per_second(8'476'484, 15'635), 542'148);
    EXPECT_EQ(bench_nodes_per_second(2, 3), 667);
    EXPECT_EQ(bench_nodes_per_second(1, 3), 333);
    // 1 node in 2000 ms is exactly 0.5 and goes up; one millisecond more falls just short and
    // gives 0.
    EXPECT_EQ(bench_nodes_per_second(1, 2000), 1);
    EXPECT_EQ(bench_nodes_per_second(1, 2001), 0);
}

TEST(BenchNodesPerSecondTest, ZeroTimeGivesZeroInsteadOfDividingByZero) {
    EXPECT_EQ(bench_nodes_per_second(8'476'484, 0), 0);
    EXPECT_EQ(bench_nodes_per_second(0, 0), 0);
}

TEST(BenchNodesPerSecondTest, SpeedsBeyondThe32BitRangeAreCapped) {
    EXPECT_EQ(bench_nodes_per_second(std::int64_t(1) << 40, 1),
              std::numeric_limits<std::int32_t>::max());
}

}  // namespace
}  // namespace korvane
