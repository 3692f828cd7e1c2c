// Search control driven in-process: which commands run, wait or are ignored while a search
// runs, and how many "bestmove" lines come out.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <regex>
#include <thread>
#include <string>
#include <vector>

#include "tests/protocol/engine_harness.h"
#include "tests/support/case_name.h"

namespace korvane {
namespace {

using test::count_of;
using test::EngineHarness;

// The move of the last "bestmove" line in the output.
std::string last_bestmove(const std::string& output) {
    static const std::regex bestmove("bestmove (\\S+)");
    std::string move;
    for (std::sregex_iterator it(output.begin(), output.end(), bestmove), end; it != end; ++it)
        move = (*it)[1];
    return move;
}

TEST(EngineSearchTest, GoEndsWithHashfullThenOneBestmove) {
    EngineHarness engine;
    const std::string output = engine.run_until({"position startpos", "go depth 4"}, "bestmove");
    EXPECT_EQ(count_of(output, "bestmove"), 1);
    EXPECT_TRUE(std::regex_search(
        output, std::regex("\ninfo hashfull \\d+\nbestmove \\S+( ponder \\S+)?\n$")))
        << output;
    EXPECT_EQ(engine->search().search_status().search_state(), SearchState::idle);
}

TEST(EngineSearchTest, GoAndStopInOneBatchGiveOneBestmove) {
    EngineHarness engine;
    const std::string output = engine.run_until({"go infinite", "stop"}, "bestmove");
    EXPECT_EQ(count_of(output, "bestmove"), 1);
    EXPECT_NE(last_bestmove(output), "0000");
    EXPECT_EQ(engine.run({"isready"}), "readyok\n");
}

TEST(EngineSearchTest, SecondGoInTheSameBatchIsIgnoredWithoutWaitingForTheFirst) {
    EngineHarness engine;
    EXPECT_EQ(count_of(engine.run({"go infinite", "go depth 1", "isready"}), "readyok"), 1);
    const std::string output = engine.run_until({"stop"}, "bestmove");
    EXPECT_EQ(count_of(output, "bestmove"), 1);
    EXPECT_EQ(engine.run({"isready"}), "readyok\n");
}

TEST(EngineSearchTest, PositionAndGoDuringASearchNotToldToStopAreIgnored) {
    EngineHarness engine;
    engine.run({"position startpos", "go infinite", "position startpos moves e2e4", "go depth 1"});
    EXPECT_TRUE(engine->waiting().empty());
    const std::string output = engine.run_until({"stop"}, "bestmove");
    EXPECT_EQ(count_of(output, "bestmove"), 1);
    EXPECT_EQ(engine->game_position().to_fen(), StartPositionFen);
}

TEST(EngineSearchTest, PositionAndGoRightAfterStopWaitForTheBestmoveAndThenRun) {
    EngineHarness engine;
    std::string output = engine.run_until(
        {"position startpos", "go infinite", "stop", "position startpos moves e2e4", "go depth 3"},
        "bestmove");
    // The first search's answer, for White; the second search has already started.
    EXPECT_EQ(count_of(output, "bestmove"), 1);
    const std::string white_move = last_bestmove(output);
    EXPECT_TRUE(white_move[1] == '1' || white_move[1] == '2') << white_move;
    output = engine.run_until({}, "bestmove");
    const std::string black_move = last_bestmove(output);
    EXPECT_TRUE(black_move[1] == '7' || black_move[1] == '8') << black_move;
    EXPECT_EQ(engine->game_position().to_fen(),
              "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
}

TEST(EngineSearchTest, LinesBehindAStoppedSearchKeepTheirOrder) {
    EngineHarness engine;
    // The second "stop" belongs to the second search: without it that search would run on.
    std::string output = engine.run_until(
        {"go infinite", "stop", "position startpos moves d2d4", "go infinite", "isready", "stop"},
        "readyok");
    EXPECT_EQ(count_of(output, "bestmove"), 1);
    output += engine.run_until({}, "bestmove");
    EXPECT_EQ(count_of(output, "bestmove"), 2);
    EXPECT_LT(output.find("bestmove"), output.find("readyok"));
    EXPECT_TRUE(engine->waiting().empty());
}

TEST(EngineSearchTest, TableCommandsDuringASearchWaitForItsEnd) {
    EngineHarness engine;
    engine.run({"position startpos moves e2e4", "go infinite", "ucinewgame",
                "setoption name MultiPV value 3", "eval", "isready"});
    EXPECT_EQ(engine->waiting().size(), 3u);
    EXPECT_EQ(engine->search().multipv(), 1);
    const std::string output = engine.run_until({"stop"}, "bestmove");
    EXPECT_TRUE(engine->waiting().empty());
    EXPECT_EQ(engine->search().multipv(), 3);
    EXPECT_EQ(engine->game_position().to_fen(), StartPositionFen);
    // The evaluation report follows the "bestmove" of the search it waited for.
    EXPECT_GT(output.size(), output.find("bestmove") + 20);
}

struct HeldSearchCase {
    const char* name;
    const char* go;
    const char* release;
};

void PrintTo(const HeldSearchCase& held, std::ostream* out) { *out << held.name; }

class HeldSearchTest : public testing::TestWithParam<HeldSearchCase> {};

// An infinite or ponder search that reaches its depth holds its "bestmove" until "stop" or
// "ponderhit", which then print it in the same pass.
TEST_P(HeldSearchTest, BestmoveWaitsForTheReleasingCommand) {
    EngineHarness engine;
    std::string output = engine.run({"position startpos", GetParam().go});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (engine->search().search_status().search_state() != SearchState::waiting
           && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        output += engine.run({});
    }
    ASSERT_EQ(engine->search().search_status().search_state(), SearchState::waiting);
    output += engine.run({"isready"});
    EXPECT_EQ(count_of(output, "bestmove"), 0) << output;
    output = engine.run({GetParam().release});
    EXPECT_EQ(count_of(output, "bestmove"), 1) << output;
    EXPECT_EQ(engine.run({"stop", "ponderhit"}), "");
}

const HeldSearchCase HeldSearchCases[] = {
    {"infinite_stop", "go infinite depth 2", "stop"},
    {"infinite_ponderhit", "go infinite depth 2", "ponderhit"},
    {"ponder_ponderhit", "go ponder depth 2", "ponderhit"},
    {"ponder_stop", "go ponder depth 2", "stop"},
};

INSTANTIATE_TEST_SUITE_P(Cases,
                         HeldSearchTest,
                         testing::ValuesIn(HeldSearchCases),
                         test::CaseName());

// Lines the bench found, or a held result that "position" dropped, were never reported;
// the next search must not print them as its own when it starts.
TEST(EngineSearchTest, ANewSearchStartsWithoutLinesItDidNotFind) {
    EngineHarness engine;
    engine.run({"setoption name UCI_Elo value 1500", "setoption name UCI_LimitStrength value true",
                "bench", "setoption name UCI_LimitStrength value false"});
    EXPECT_EQ(engine.run({"position startpos", "go infinite"}), "");
    engine.run_until({"stop"}, "bestmove");

    engine.run({"go ponder depth 3"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (engine->search().search_status().search_state() != SearchState::waiting
           && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(engine.run({"position startpos moves e2e4", "go infinite"}), "");
    engine.run_until({"stop"}, "bestmove");
}

// The destructor must stop a search that would never end by itself and join its thread.
// It runs on a thread of its own, so that a destructor that hangs fails the test instead of
// holding up the whole program; that thread owns the engine and is left behind then.
TEST(EngineSearchTest, DestroyingTheEngineStopsAnInfiniteSearch) {
    auto engine = std::make_unique<EngineHarness>();
    engine->run({"go infinite"});
    ASSERT_EQ((*engine)->search().search_status().search_state(), SearchState::searching);
    std::promise<void> destroyed;
    std::future<void> done = destroyed.get_future();
    std::thread([owned = std::move(engine), destroyed = std::move(destroyed)]() mutable {
        owned.reset();
        destroyed.set_value();
    }).detach();
    EXPECT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "the engine was not destroyed within 60 s of \"go infinite\"";
}

}  // namespace
}  // namespace korvane
