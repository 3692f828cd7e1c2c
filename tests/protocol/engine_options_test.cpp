// "setoption" and the engine's own commands ("eval", "variation") driven in-process, with
// their effects read back from the engine.

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "evaluation/modern/modern_evaluation.h"
#include "network/network_evaluation.h"
#include "tests/protocol/engine_harness.h"
#include "tests/support/case_name.h"
#include "tests/support/scratch_directory.h"

namespace korvane {
namespace {

using test::EngineHarness;
using test::ScratchDirectory;

// 1048576 / 64 = 16384 clusters to the MiB, so the expected sizes below can be written in the unit
// of the Hash option.
constexpr std::uint64_t ClustersPerMib = (1 << 20) / 64;
// 128 * 16384 = 2097152 clusters, the size that a refused Hash value must leave in place.
constexpr std::uint64_t DefaultClusters = 128 * ClustersPerMib;

// The default a GUI is shown is what the engine starts with, for every option whose value the
// engine can be asked for.
TEST(OptionTableTest, AnnouncedDefaultsAreTheStartingSettings) {
    EngineHarness engine;
    const auto text = [](bool on) { return std::string(on ? "true" : "false"); };
    const Analysis& search = engine->search();
    const TimeManager& time = engine->shared_tables().time;
    // Each value is written as the "uci" reply would spell it, since the comparison is of text.
    // The cluster count is divided back into MiB for the same reason.
    const std::map<std::string, std::string> starting = {
        {"Hash",
         std::to_string(engine->shared_tables().transposition.cluster_count() / ClustersPerMib)},
        {"Threads", std::to_string(search.thread_count())},
        {"OwnBook", text(engine->is_own_book_enabled())},
        {"UCI_LimitStrength", text(search.strength().on)},
        {"UCI_Elo", std::to_string(search.strength().elo)},
        {"UCI_Chess960", text(engine->is_chess960())},
        {"MultiPV", std::to_string(search.multipv())},
        {"MoveOverhead", std::to_string(time.limits().move_overhead)},
        {"NodesTime", std::to_string(time.limits().nodes_time)},
        {"Debug", text(engine->is_debug_enabled())},
        {"SearchStyle", engine->search_style() == SearchStyle::classic ? "Classic" : "Modern"},
        {"UCI_ShowWDL", text(engine->is_wdl_shown())},
    };
    std::ostringstream lines;
    // Called on the class, not on the harness's engine, so the announced defaults cannot be read
    // from that engine's settings; the two sources can drift apart, which is what this test
    // watches for.
    ASSERT_TRUE(Engine::answer_at_once("uci", lines));
    std::istringstream announced(lines.str());
    std::size_t compared = 0;
    for (std::string line; std::getline(announced, line);) {
        std::istringstream words(line);
        std::string option, name_word, name, type_word, type, default_word, value;
        // Reads a line such as "option name Threads type spin default 1" word by word, which
        // relies on option names being a single word. Words missing at the end leave their strings
        // empty.
        words >> option >> name_word >> name >> type_word >> type >> default_word >> value;
        if (option != "option")
            continue;
        // Fails if an option's name has a space or its default does not directly follow the type,
        // since the value read would then be the wrong word.
        ASSERT_EQ(default_word, "default") << line;
        // Announced options without an entry in the map are passed over.
        if (const auto found = starting.find(name); found != starting.end()) {
            EXPECT_EQ(value, found->second) << name;
            ++compared;
        }
    }
    // Catches an entry whose option is never announced, for instance after a renaming, which the
    // loop alone would not notice.
    EXPECT_EQ(compared, starting.size());
}

// One Hash command and the cluster count the table must have after it, whether resized or kept.
struct HashCase {
    const char* name;
    const char* command;
    std::uint64_t expected_clusters;
};

// GoogleTest finds this overload by argument lookup and prints the case's name in failures instead
// of the raw bytes of the struct.
void PrintTo(const HashCase& hash_case, std::ostream* out) { *out << hash_case.name; }

class HashOptionTest : public testing::TestWithParam<HashCase> {};

// A size is first raised to the minimum of 6 and then rounded down to a power of two: 3 becomes 6
// and then 4 MiB, or 65536 clusters. Comparing the whole output with "readyok" also shows that a
// refused value prints no message.
TEST_P(HashOptionTest, SizesTheTableOrKeepsIt) {
    EngineHarness engine;
    EXPECT_EQ(engine.run({GetParam().command, "isready"}), "readyok\n");
    EXPECT_EQ(engine->shared_tables().transposition.cluster_count(), GetParam().expected_clusters);
}

// clang-format off
const HashCase HashCases[] = {
    {"below_the_minimum_rounds_down_from_six", "setoption name Hash value 3", 4 * ClustersPerMib},
    {"minimum_rounds_down_to_a_power_of_two", "setoption name Hash value 6", 4 * ClustersPerMib},
    {"seven_rounds_down", "setoption name Hash value 7", 4 * ClustersPerMib},
    {"power_of_two", "setoption name Hash value 8", 8 * ClustersPerMib},
    {"lower_case_name", "setoption name hash value 16", 16 * ClustersPerMib},
    {"upper_case_name", "setoption name HASH value 16", 16 * ClustersPerMib},
    {"capitalised_value_word", "setoption name Hash Value 16", DefaultClusters},
    {"no_name_word", "setoption Hash value 16", DefaultClusters},
    {"zero", "setoption name Hash value 0", DefaultClusters},
    {"negative", "setoption name Hash value -8", DefaultClusters},
    {"not_a_number", "setoption name Hash value lots", DefaultClusters},
    // More memory than any machine has: the old table stays and the engine plays on.
    {"unallocatable", "setoption name Hash value 1099511627776", DefaultClusters},
    {"largest_number", "setoption name Hash value 9223372036854775807", DefaultClusters},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, HashOptionTest, testing::ValuesIn(HashCases), test::CaseName());

TEST(HashOptionTest, UnallocatableSizeKeepsTheEngineSearching) {
    EngineHarness engine;
    // The value is 2^40 MiB, or 2^60 bytes.
    engine.run({"setoption name Hash value 1099511627776"});
    const std::string output = engine.run_until({"go depth 3"}, "bestmove");
    EXPECT_NE(output.find("bestmove "), std::string::npos);
    // "bestmove 0000" is how UCI writes a null move, so finding "bestmove" alone would not prove
    // that a move was found.
    EXPECT_EQ(output.find("bestmove 0000"), std::string::npos);
}

TEST(MultiPvOptionTest, IsClampedToOneToFifty) {
    EngineHarness engine;
    // One engine takes the values in turn, so each starts from the one before: "x" comes after 50
    // and must set 1, not be ignored. A negative value gives the upper end here, while zero gives
    // the lower.
    const std::pair<const char*, int> cases[] = {{"100", 50}, {"0", 1}, {"3", 3},   {"50", 50},
                                                 {"-1", 50},  {"x", 1}, {"256", 50}};
    for (const auto& [value, expected] : cases) {
        engine.run({std::string("setoption name MultiPV value ") + value});
        EXPECT_EQ(engine->search().multipv(), expected) << value;
    }
}

// Out-of-range values take the nearest end and malformed ones give one thread; going down
// ends the threads no longer wanted.
TEST(ThreadsOptionTest, IsClampedToOneTo256) {
    EngineHarness engine;
    // Order matters: 2, 99999 and 1 make the engine grow to 256 threads and then drop back to one.
    // Unlike MultiPV, a negative count gives 1.
    const std::pair<const char*, int> cases[] = {{"3", 3}, {"0", 1},       {"-7", 1}, {"x", 1},
                                                 {"2", 2}, {"99999", 256}, {"1", 1}};
    for (const auto& [value, expected] : cases) {
        engine.run({std::string("setoption name Threads value ") + value});
        EXPECT_EQ(engine->search().thread_count(), expected) << value;
    }
}

// The style is taken up by the next "go"; a value that names no style changes nothing.
TEST(SearchStyleOptionTest, NamesAStyleWithoutRegardToCase) {
    EngineHarness engine;
    // The values that name no style each follow a modern one, so falling back to classic would
    // show. "MODERN" follows "classic" so that its effect is visible.
    const std::pair<const char*, SearchStyle> cases[] = {
        {"Modern", SearchStyle::modern},   {"Fast", SearchStyle::modern},
        {"classic", SearchStyle::classic}, {"MODERN", SearchStyle::modern},
        {"", SearchStyle::modern},         {"Classic", SearchStyle::classic}};
    for (const auto& [value, expected] : cases) {
        engine.run({std::string("setoption name SearchStyle value ") + value});
        // The style is read from the limits of a search, so one has to be started after the option
        // is set; depth 1 keeps it short.
        engine.run_until({"go depth 1"}, "bestmove");
        EXPECT_EQ(engine->search().limits().style, expected) << value;
    }
}

TEST(StrengthOptionTest, EloSetsDepthAndNoiseAndTheTopKeepsTheDepth) {
    EngineHarness engine;
    engine.run({"setoption name UCI_Elo value 1550"});
    // Both values are set by the Elo alone, with the strength limit still off.
    EXPECT_EQ(engine->search().strength().depth, 1);
    EXPECT_EQ(engine->search().strength().noise, 550);
    engine.run({"setoption name UCI_Elo value 2600"});
    // The depth of 1 is left over from 1550: an Elo of 2600 clears the noise but does not raise
    // the depth.
    EXPECT_EQ(engine->search().strength().depth, 1);
    EXPECT_EQ(engine->search().strength().noise, 0);
    EXPECT_FALSE(engine->search().strength().on);
}

TEST(StrengthOptionTest, LimitStrengthOffForgetsTheDepthCap) {
    EngineHarness engine;
    // The Elo comes first and sets the depth cap of 3; switching the limit on then leaves that cap
    // in force.
    engine.run(
        {"setoption name UCI_Elo value 1700", "setoption name UCI_LimitStrength value true"});
    EXPECT_TRUE(engine->search().strength().on);
    EXPECT_EQ(engine->search().strength().depth, 3);
    // Anything but exactly "true" is off.
    engine.run({"setoption name uci_limitstrength value True"});
    EXPECT_FALSE(engine->search().strength().on);
    // Switching off replaces the cap of 3 with 102 and clears the noise, while the Elo of 1700 is
    // remembered.
    EXPECT_EQ(engine->search().strength().depth, 102);
    EXPECT_EQ(engine->search().strength().noise, 0);
    EXPECT_EQ(engine->search().strength().elo, 1700);
    engine.run({"setoption name UCI_LimitStrength value true"});
    // Switching on again does not work the depth out anew from the remembered 1700. The cap of 3
    // came from the UCI_Elo command, which is not repeated here.
    EXPECT_EQ(engine->search().strength().depth, 102);
}

TEST(CheckOptionTest, OnlyExactlyTrueSwitchesOn) {
    EngineHarness engine;
    // All three go on first, so that the values sent next are seen to switch them off and not
    // merely to be ignored.
    engine.run({"setoption name UCI_Chess960 value true", "setoption name OwnBook value true",
                "setoption name UCI_ShowWDL value true"});
    EXPECT_TRUE(engine->is_chess960());
    EXPECT_TRUE(engine->is_own_book_enabled());
    EXPECT_TRUE(engine->is_wdl_shown());
    // The lower-case names must still match while the values "1", "TRUE" and "True" do not count
    // as "true".
    engine.run({"setoption name UCI_Chess960 value 1", "setoption name ownbook value TRUE",
                "setoption name uci_showwdl value True"});
    EXPECT_FALSE(engine->is_chess960());
    EXPECT_FALSE(engine->is_own_book_enabled());
    EXPECT_FALSE(engine->is_wdl_shown());
}

TEST(ClockOptionTest, MoveOverheadAndNodesTimeAreTakenAsGiven) {
    EngineHarness engine;
    engine.run({"setoption name MoveOverhead value 250", "setoption name NodesTime value 1000"});
    EXPECT_EQ(engine->shared_tables().time.limits().move_overhead, 250);
    EXPECT_EQ(engine->shared_tables().time.limits().nodes_time, 1000);
    // NodesTime scales the clock values of the next "go".
    engine.run({"setoption name Threads value 4", "position startpos"});
    // With NodesTime at 1000 the clocks become 7 * 1000 and 9 * 1000. The four threads must not
    // enter into it, which would give 28000 and 36000. Depth 1 ends the search whatever the clocks
    // say.
    const std::string output = engine.run_until({"go wtime 7 btime 9 depth 1"}, "bestmove");
    EXPECT_EQ(engine->shared_tables().time.limits().wtime, 7000);
    EXPECT_EQ(engine->shared_tables().time.limits().btime, 9000);
}

TEST(BookPathOptionTest, TakesTheWholeRestOfTheLineAsTheFileName) {
    ScratchDirectory scratch;
    ASSERT_TRUE(scratch.ok());
    // One record is enough for the file to open; its content does not matter here.
    scratch.write("my opening book.bin", std::string(16, '\0'));
    EngineHarness engine;
    // OwnBook goes on before the path is given, because a file that fails to open switches it off;
    // its still being on is the sign that the file was opened. The spaces inside the name must
    // survive while the trailing space and carriage return are removed.
    engine.run({"setoption name OwnBook value true",
                "setoption name OwnBookPath value " + scratch.path("my opening book.bin") + " \r"});
    EXPECT_TRUE(engine->is_own_book_enabled());
}

TEST(BookPathOptionTest, FilesThatCannotBeOpenedSwitchTheBookOffSilently) {
    ScratchDirectory scratch;
    ASSERT_TRUE(scratch.ok());
    const std::string paths[] = {scratch.path("missing.bin"), scratch.path(""), ""};
    for (const std::string& path : paths) {
        // A new engine for each path, so that a book switched off by one path cannot make the next
        // one pass.
        EngineHarness engine;
        // The output must be the "isready" answer and nothing else, which is the "silently" of the
        // test's name.
        EXPECT_EQ(engine.run({"setoption name OwnBook value true",
                              "setoption name OwnBookPath value " + path, "isready"}),
                  "readyok\n")
            << path;
        EXPECT_FALSE(engine->is_own_book_enabled()) << path;
    }
}

TEST(EvalCommandTest, PrintsTheSameReportAfterUcinewgameAsAfterPositionStartpos) {
    EngineHarness engine;
    const std::string report = engine.run({"position startpos", "eval"});
    EXPECT_FALSE(report.empty());
    EXPECT_EQ(report.back(), '\n');
    // The move e2e4 changes the position first, so ucinewgame has something to undo.
    EXPECT_EQ(engine.run({"position startpos moves e2e4", "ucinewgame", "eval"}), report);
    // "a" and "b" are not moves; the command must still leave the report of the start position
    // unchanged.
    EXPECT_EQ(engine.run({"variation a b", "eval"}), report);
}

TEST(EvalCommandTest, ReportsTheGamePosition) {
    EngineHarness engine;
    const std::string start = engine.run({"position startpos", "eval"});
    const std::string after = engine.run({"position startpos moves e2e4", "eval"});
    EXPECT_NE(start, after);
    // Asked again in a later pass, eval must give the same text, so neither the command nor the
    // end of a pass disturbs the position.
    EXPECT_EQ(engine.run({"eval"}), after);
}

TEST(EvalCommandTest, ModernStyleAddsItsOwnScoresAfterTheDesignedReport) {
    EngineHarness engine;
    // Taken before the style is changed, as the reference that the modern report must begin with.
    // The style applies to "eval" at once, with no "go" in between.
    const std::string classic = engine.run({"position startpos moves e2e4", "eval"});
    const std::string modern = engine.run({"setoption name SearchStyle value Modern", "eval"});
    // Fatal on failure, because the rest of the report is cut out below by the length of the
    // classic one.
    ASSERT_EQ(modern.substr(0, classic.size()), classic);
    // White's point of view whoever is to move: Black to move here.
    const int score = -modern::ModernEvaluation(engine->game_position()).evaluate();
    const int network_score = -network::evaluate(engine->game_position().board);
    EXPECT_EQ(modern.substr(classic.size()),
              "Modern evaluation: " + std::to_string(score) + "     (white's point of view)\n"
                  + "Network evaluation: " + std::to_string(network_score)
                  + "     (white's point of view)\n");
}

TEST(VariationCommandTest, ClearsTheCountsAndKeepsThePosition) {
    EngineHarness engine;
    engine.run_until({"go depth 3"}, "bestmove");
    // Makes sure there are nodes to clear, or the zero expected after the command would prove
    // nothing.
    EXPECT_GT(engine->search().search_status().node_count(), 0u);
    // Repeated spaces, a tab and trailing blanks between the moves must not produce any output.
    EXPECT_EQ(engine.run({"variation   e2e4  e7e5\tg1f3  "}), "");
    EXPECT_EQ(engine->search().search_status().node_count(), 0u);
    // The moves listed are not played in the game: the engine still stands at the start position
    // it was created with.
    EXPECT_EQ(engine->game_position().to_fen(), StartPositionFen);
}

}  // namespace
}  // namespace korvane
