// Modern searches with several threads, over pipes: every kind of "go" and every control
// command behaves as with one thread (one legal "bestmove" per "go", held while pondering
// or searching infinitely, none after "quit"), and the reports count every thread.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/engine_process.h"
#include "tests/e2e/session_support.h"

namespace korvane::e2e {
namespace {

using std::chrono::milliseconds;

constexpr const char* Startpos = "position startpos";
constexpr const char* Middlegame =
    "position fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";
// A back-rank mate in one, which "go mate 2" must find.
constexpr const char* MateInTwo = "position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1";

// A span in which a search that should be waiting would certainly have printed its move.
constexpr milliseconds QuietSpan{1000};

// An engine searching Modern with `threads` threads, ready for the next command.
void start_threads(EngineProcess& engine, int threads) {
    engine.send("setoption name SearchStyle value Modern\nsetoption name Threads value "
                + std::to_string(threads) + "\nisready\n");
    const std::vector<std::string> lines = engine.read_through("readyok", answer_timeout());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "readyok");
    EXPECT_EQ(count_starting_with(lines, "info string"), 0) << "every thread must start";
}

std::vector<std::string> search(EngineProcess& engine,
                                const std::string& position,
                                const std::string& go) {
    engine.send(position + "\n" + go + "\n");
    return engine.read_through("bestmove", search_timeout());
}

void expect_one_legal_bestmove(const std::vector<std::string>& lines, const std::string& position) {
    EXPECT_EQ(count_starting_with(lines, "bestmove"), 1);
    expect_legal_bestmove(lines, position);
}

// The value after `word` in the last line that has it; -1 when none has.
std::int64_t last_value_of(const std::vector<std::string>& lines, const std::string& word) {
    std::int64_t value = -1;
    for (const std::string& line : lines) {
        const std::vector<std::string> words = words_of(line);
        for (std::size_t i = 0; i + 1 < words.size(); ++i) {
            if (words[i] == word)
                value = std::stoll(words[i + 1]);
        }
    }
    return value;
}

class ThreadsSessionTest : public testing::TestWithParam<int> {
protected:
    void SetUp() override { start_threads(engine, GetParam()); }
    EngineProcess engine;
};

TEST_P(ThreadsSessionTest, GoDepthReportsThatDepthAndOneLegalMove) {
    const std::vector<std::string> lines = search(engine, Middlegame, "go depth 8");
    expect_one_legal_bestmove(lines, Middlegame);
    EXPECT_EQ(last_value_of(lines, "depth"), 8);
    expect_nothing_more(engine);
}

TEST_P(ThreadsSessionTest, GoInfiniteAndGoPonderWaitForTheirCommand) {
    for (const auto& [go, release] : {std::pair{"go infinite", "stop"},
                                      std::pair{"go ponder wtime 1000 btime 1000", "ponderhit"}}) {
        engine.send(std::string(Startpos) + "\n" + go + "\n");
        EXPECT_EQ(count_starting_with(lines_during(engine, QuietSpan), "bestmove"), 0) << go;
        engine.send(std::string(release) + "\n");
        expect_one_legal_bestmove(engine.read_through("bestmove", search_timeout()), Startpos);
        expect_nothing_more(engine);
    }
}

TEST_P(ThreadsSessionTest, MultiPvReportsThreeDistinctLinesAtTheLastDepth) {
    engine.send("setoption name MultiPV value 3\n");
    const std::vector<std::string> lines = search(engine, Middlegame, "go depth 6");
    expect_one_legal_bestmove(lines, Middlegame);
    std::vector<std::string> first_moves;
    for (const std::string& line : lines) {
        const std::vector<std::string> words = words_of(line);
        if (line.rfind("info depth 6 ", 0) != 0)
            continue;
        for (std::size_t i = 0; i + 1 < words.size(); ++i) {
            if (words[i] == "pv" && !contains(first_moves, words[i + 1]))
                first_moves.push_back(words[i + 1]);
        }
    }
    EXPECT_GE(first_moves.size(), 3u);
    expect_nothing_more(engine);
}

// The limit counts every thread's nodes. The helpers' counts are looked at now and then, so
// the limit may be passed a little, but never by another thread's worth of nodes.
TEST_P(ThreadsSessionTest, GoNodesCountsEveryThread) {
    constexpr std::int64_t Limit = 200'000;
    const std::vector<std::string> lines = search(engine, Middlegame, "go nodes 200000");
    expect_one_legal_bestmove(lines, Middlegame);
    const std::int64_t nodes = last_value_of(lines, "nodes");
    EXPECT_LE(nodes, Limit + Limit / 4) << "the helpers' nodes were not counted";
    EXPECT_GE(nodes, Limit / 2) << "the limit stopped the search far too early";
}

TEST_P(ThreadsSessionTest, GoMateFindsTheMate) {
    const std::vector<std::string> lines = search(engine, MateInTwo, "go mate 2");
    expect_one_legal_bestmove(lines, MateInTwo);
    EXPECT_EQ(bestmove_of(lines.back()), "d1d8");
    EXPECT_EQ(last_value_of(lines, "mate"), 1);
}

TEST_P(ThreadsSessionTest, SearchmovesKeepsTheMoveAmongThem) {
    const std::vector<std::string> lines =
        search(engine, Startpos, "go depth 7 searchmoves a2a3 h2h3");
    expect_one_legal_bestmove(lines, Startpos);
    const std::string move = bestmove_of(lines.back());
    EXPECT_TRUE(move == "a2a3" || move == "h2h3") << move;
}

TEST_P(ThreadsSessionTest, QuitDuringASearchEndsTheProgram) {
    engine.send(std::string(Startpos) + "\ngo infinite\n");
    lines_during(engine, milliseconds(300));
    engine.send("quit\n");
    EXPECT_EQ(engine.wait_for_exit(search_timeout()), 0);
}

INSTANTIATE_TEST_SUITE_P(Threads,
                         ThreadsSessionTest,
                         testing::Values(2, 4),
                         [](const testing::TestParamInfo<int>& param) {
                             return std::to_string(param.param) + "_threads";
                         });

// Searches that keep one thread whatever Threads says count, from a cleared state, exactly
// the nodes they count with one thread: one extra thread would change the count.
struct SingleThreadCase {
    const char* name;
    const char* options;
    const char* go;
};

class SingleThreadTest : public testing::TestWithParam<SingleThreadCase> {};

std::int64_t nodes_searched(EngineProcess& engine, const SingleThreadCase& c, int threads) {
    engine.send(std::string(c.options) + "\nsetoption name Threads value " + std::to_string(threads)
                + "\nucinewgame\n");
    return last_value_of(search(engine, Middlegame, c.go), "nodes");
}

TEST_P(SingleThreadTest, CountsTheNodesOfOneThread) {
    const SingleThreadCase& c = GetParam();
    EngineProcess engine;
    const std::int64_t alone = nodes_searched(engine, c, 1);
    EXPECT_GT(alone, 0);
    EXPECT_EQ(nodes_searched(engine, c, 4), alone);
}

INSTANTIATE_TEST_SUITE_P(
    Searches,
    SingleThreadTest,
    testing::Values(SingleThreadCase{"Classic", "setoption name SearchStyle value Classic",
                                     "go depth 7"},
                    SingleThreadCase{"StrengthLimitedModern",
                                     "setoption name SearchStyle value Modern\n"
                                     "setoption name UCI_LimitStrength value true",
                                     "go depth 5"}),
    [](const testing::TestParamInfo<SingleThreadCase>& param) { return param.param.name; });

TEST(SingleThreadTest, ModernBenchCountsTheSameNodesWithFourThreads) {
    EngineProcess engine;
    std::vector<std::string> figures;
    for (const char* threads : {"1", "4"}) {
        engine.send(std::string("setoption name SearchStyle value Modern\n")
                    + "setoption name Threads value " + threads + "\nbench\n");
        const std::vector<std::string> lines = engine.read_through("nodes:", search_timeout());
        ASSERT_FALSE(lines.empty());
        figures.push_back(lines.back());
    }
    EXPECT_EQ(figures[0], figures[1]);
}

// With too little address space for every thread the engine keeps those it could start,
// says so, and still searches. A sanitizer reserves far more address space than the limit,
// and a launcher would be limited too, so those runs skip the test.
TEST(ThreadsStartTest, ThreadsThatCannotStartLeaveTheOthersSearching) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer needs more address space than the limit";
#else
    if (std::getenv("KORVANE_E2E_LAUNCHER") != nullptr
        || std::system("command -v prlimit >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs prlimit (util-linux) and no launcher";
    std::vector<std::string> command = {"prlimit", "--as=700000000"};
    for (const std::string& word : korvane_command())
        command.push_back(word);
    EngineProcess engine(command);
    engine.send(
        "setoption name SearchStyle value Modern\nsetoption name Threads value 256\n"
        "isready\n");
    const std::vector<std::string> lines = engine.read_through("readyok", search_timeout());
    ASSERT_EQ(count_starting_with(lines, "info string only "), 1);
    const std::vector<std::string> words = words_of(lines.front());
    ASSERT_GE(words.size(), 6u);
    EXPECT_LT(std::stoi(words[3]), 256) << lines.front();
    expect_one_legal_bestmove(search(engine, Middlegame, "go depth 6"), Middlegame);
    engine.send("quit\n");
    EXPECT_EQ(engine.wait_for_exit(search_timeout()), 0);
#endif
}

// Random searches of every kind, with the thread count changed between them: each "go" gets
// exactly one legal "bestmove", and "quit" ends every thread.
TEST(ThreadsStreamTest, RandomCommandsWithChangingThreadCountsAnswerEveryGo) {
    const std::vector<std::string> positions = {Startpos, Middlegame, MateInTwo,
                                                "position startpos moves e2e4 e7e5 g1f3"};
    const std::vector<std::string> searches = {"go depth 4",     "go nodes 5000",
                                               "go movetime 50", "go wtime 300 btime 300",
                                               "go infinite",    "go ponder wtime 500 btime 500",
                                               "go mate 1"};
    std::mt19937 random(20270103);
    EngineProcess engine;
    engine.send("setoption name SearchStyle value Modern\n");
    for (int round = 0; round < 24; ++round) {
        const int threads = 1 + int(random() % 8);
        const std::string& position = positions[random() % positions.size()];
        const std::string& go = searches[random() % searches.size()];
        engine.send("setoption name Threads value " + std::to_string(threads) + "\n" + position
                    + "\n" + go + "\n");
        if (go == "go infinite" || go.rfind("go ponder", 0) == 0) {
            lines_during(engine, milliseconds(50 + random() % 100));
            engine.send(go == "go infinite" ? "stop\n" : "ponderhit\n");
        }
        const std::vector<std::string> lines = engine.read_through("bestmove", search_timeout());
        SCOPED_TRACE("round " + std::to_string(round) + ": " + std::to_string(threads)
                     + " threads, " + position + ", " + go);
        expect_one_legal_bestmove(lines, position);
    }
    expect_nothing_more(engine);
    engine.send("quit\n");
    EXPECT_EQ(engine.wait_for_exit(search_timeout()), 0);
}

}  // namespace
}  // namespace korvane::e2e
