// The full "bench": the same node counts, evaluations and moves on every run, whatever
// was searched or set before. It takes tens of seconds a run: labelled slow.

#include "tests/e2e/bench_support.h"

namespace korvane::e2e {
namespace {

TEST(FullBenchSessionTest, TwoRunsPrintTheSameNodesEvalsAndMoves) {
    const BenchFigures first = run_bench("");
    const BenchFigures second = run_bench("");
    EXPECT_EQ(first.results.size(), 5u);
    EXPECT_EQ(first.results, second.results);
    EXPECT_EQ(first.total_nodes, second.total_nodes);
}

TEST(FullBenchSessionTest, EarlierSearchesAndSettingsDoNotChangeTheFigures) {
    const BenchFigures fresh = run_bench("");
    const BenchFigures after = run_bench(
        "setoption name Hash value 16\nsetoption name NodesTime value 1000\n"
        "position startpos moves e2e4\ngo nodes 1000\n");
    EXPECT_EQ(fresh.results, after.results);
    EXPECT_EQ(fresh.total_nodes, after.total_nodes);
}

}  // namespace
}  // namespace korvane::e2e
