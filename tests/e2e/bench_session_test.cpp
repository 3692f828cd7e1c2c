// "bench" over pipes, strength-limited so that it is quick: the layout of its lines, and
// no wait for the rest of its clock. The full bench is in bench_full_test.cpp.

#include "tests/e2e/bench_support.h"

namespace korvane::e2e {
namespace {

// The strength-limited bench searches two plies a position, so it is quick; with the bench's
// clock it would wait out its time budget after each position, most of an hour.
TEST(BenchSessionTest, StrengthLimitedBenchHasTheBenchLayoutAndDoesNotWaitOutItsClock) {
    const BenchFigures figures = run_bench(
        "setoption name UCI_Elo value 1500\nsetoption name UCI_LimitStrength value true\n");
    EXPECT_EQ(figures.results.size(), 5u);
}

TEST(BenchSessionTest, BenchLeavesTheEngineReadyForAGame) {
    EngineProcess engine;
    engine.send(
        "setoption name UCI_Elo value 1500\nsetoption name UCI_LimitStrength value true\n"
        "bench\nsetoption name UCI_LimitStrength value false\nisready\n");
    engine.read_through("readyok", search_timeout() * 10);
    engine.send("position startpos moves e2e4\ngo depth 3\n");
    const std::vector<std::string> lines = engine.read_through("bestmove", search_timeout());
    EXPECT_TRUE(contains(legal_moves("position startpos moves e2e4"), bestmove_of(lines.back())));
}

}  // namespace
}  // namespace korvane::e2e
