// What a search reports over pipes: the grammar and field order of "info" lines, mate
// scores, MultiPV lines, "searchmoves", the castling notation of UCI_Chess960 and the
// win/draw/loss field of UCI_ShowWDL.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/engine_process.h"
#include "tests/e2e/session_support.h"
#include "tests/support/case_name.h"

namespace korvane::e2e {
namespace {

constexpr const char* Middlegame =
    "position fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";
// Kiwipete with the queen on a4: 51 legal moves for White.
constexpr const char* FiftyOneMoves =
    "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/Qp2P3/2N4p/PPPBBPPP/R3K2R w KQkq - 0 1";
// Black is in check from the rook and has two moves: Kg8 and Kg7.
constexpr const char* TwoMoves = "position fen 7k/8/8/8/8/8/8/K6R b - - 0 1";

std::vector<std::string> search(EngineProcess& engine, const std::string& commands) {
    engine.send(commands);
    return engine.read_through("bestmove", search_timeout());
}

std::vector<std::string> info_depth_lines(const std::vector<std::string>& lines) {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        if (line.rfind("info depth ", 0) == 0)
            found.push_back(line);
    }
    return found;
}

// The value after `field` in an info line, as text ("" when absent).
std::string field_of(const std::string& line, const std::string& field) {
    const std::vector<std::string> words = words_of(line);
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        if (words[i] == field)
            return words[i + 1];
    }
    return "";
}

std::vector<std::string> pv_of(const std::string& line) {
    const std::size_t at = line.find(" pv ");
    return at == std::string::npos ? std::vector<std::string>{} : words_of(line.substr(at + 4));
}

// One pattern per field, in protocol order; the pv ends in a blank. Only the lines printed
// when the search has ended may say time 0.
const std::regex InfoDepthLine(
    "info"
    " depth [1-9][0-9]*"
    " seldepth [0-9]+"
    "( multipv [1-9][0-9]*)?"
    " score (cp -?[0-9]+|mate -?[1-9][0-9]*)"
    " time [0-9]+"
    " nodes [0-9]+"
    // Whole nodes per millisecond times 1000: 0 while fewer nodes than milliseconds, as in
    // a slow checked build.
    " nps (0|[1-9][0-9]*000)"
    " pv ([a-h][1-8][a-h][1-8][qrbn]? )+");

TEST(ReportSessionTest, EveryLineOfASearchFollowsTheGrammarAndEndsWithHashfullAndBestmove) {
    EngineProcess engine;
    const std::vector<std::string> lines =
        search(engine, std::string(Middlegame) + "\ngo depth 7\n");
    ASSERT_GE(lines.size(), 3u);
    for (std::size_t i = 0; i + 2 < lines.size(); ++i)
        EXPECT_TRUE(std::regex_match(lines[i], InfoDepthLine)) << lines[i];
    EXPECT_TRUE(std::regex_match(lines[lines.size() - 2], std::regex("info hashfull [0-9]+")));
    EXPECT_TRUE(std::regex_match(
        lines.back(), std::regex("bestmove [a-h][1-8][a-h][1-8]( ponder [a-h][1-8][a-h][1-8])?")))
        << lines.back();
    // Without MultiPV there is no multipv field, and the last line names the moves played.
    const std::vector<std::string> info = info_depth_lines(lines);
    ASSERT_FALSE(info.empty());
    for (const std::string& line : info)
        EXPECT_EQ(line.find(" multipv "), std::string::npos) << line;
    const std::vector<std::string> pv = pv_of(info.back());
    EXPECT_EQ(bestmove_of(lines.back()), pv.at(0));
    EXPECT_EQ(ponder_of(lines.back()), pv.size() > 1 ? pv[1] : "");
}

struct FinalReportCase {
    const char* name;
    const char* go;
    // Sent a moment after "go", for a search that would not end by itself.
    bool stop;
};

void PrintTo(const FinalReportCase& final_case, std::ostream* out) { *out << final_case.name; }

class FinalReportTest : public testing::TestWithParam<FinalReportCase> {};

// Match managers read the score of a move from the last "info" line before its "bestmove":
// every search that ends with a move prints one, however early it ends (then with time 0
// and nps 0) and also when it is stopped.
TEST_P(FinalReportTest, AScoreLineComesBeforeEveryBestmove) {
    EngineProcess engine;
    engine.send(std::string(Middlegame) + "\n" + GetParam().go + "\n");
    if (GetParam().stop) {
        lines_during(engine, std::chrono::milliseconds(200));
        engine.send("stop\n");
    }
    const std::vector<std::string> lines = engine.read_through("bestmove", search_timeout());
    ASSERT_GE(lines.size(), 3u) << testing::PrintToString(lines);
    const std::string& last_info = lines[lines.size() - 3];
    EXPECT_TRUE(std::regex_match(last_info, InfoDepthLine)) << last_info;
    EXPECT_TRUE(std::regex_match(lines[lines.size() - 2], std::regex("info hashfull [0-9]+")));
    EXPECT_EQ(bestmove_of(lines.back()), pv_of(last_info).at(0)) << last_info;
}

// clang-format off
const FinalReportCase FinalReportCases[] = {
    {"depth_1", "go depth 1", false},
    {"one_node", "go nodes 1", false},
    {"short_clock", "go wtime 100 btime 100", false},
    {"one_millisecond", "go movetime 1", false},
    {"stopped_infinite", "go infinite", true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Limits,
                         FinalReportTest,
                         testing::ValuesIn(FinalReportCases),
                         test::CaseName());

struct MateCase {
    const char* name;
    const char* commands;
    const char* score;
    const char* bestmove;
};

void PrintTo(const MateCase& mate_case, std::ostream* out) { *out << mate_case.name; }

class MateReportTest : public testing::TestWithParam<MateCase> {};

// The searches are made large enough (MultiPV lines, deep mates) to last beyond the first
// millisecond, in which no line is printed.
TEST_P(MateReportTest, MateScoresAreCountedInMoves) {
    EngineProcess engine;
    const std::vector<std::string> lines = search(engine, std::string(GetParam().commands) + "\n");
    std::string best_line;
    for (const std::string& line : info_depth_lines(lines)) {
        if (field_of(line, "multipv") == "" || field_of(line, "multipv") == "1")
            best_line = line;
    }
    ASSERT_NE(best_line, "");
    EXPECT_EQ("score " + field_of(best_line, "score") + " " + field_of(best_line, "mate"),
              GetParam().score)
        << best_line;
    EXPECT_EQ(bestmove_of(lines.back()), GetParam().bestmove);
}

// Mate distances checked with stockfish (the king and queen ending at depth 30).
// clang-format off
const MateCase MateCases[] = {
    {"white_mates_in_4", "setoption name MultiPV value 3\n"
        "position fen r1bk3r/pppq1ppp/5n2/4N1N1/2Bp4/Bn6/P4PPP/4R1K1 w - - 1 1\ngo depth 12",
        "score mate 4", "e5f7"},
    {"black_mates_in_3", "setoption name MultiPV value 3\n"
        "position fen 2r3k1/p4p2/3Rp2p/1p2P1pK/8/1P4P1/P3Q2P/1q6 b - - 0 1\ngo depth 12",
        "score mate 3", "b1g6"},
    {"black_is_mated_in_6", "position fen 8/3k4/8/2K5/8/8/8/1Q6 b - - 0 1\ngo depth 12",
        "score mate -6", "d7e6"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Positions, MateReportTest, testing::ValuesIn(MateCases), test::CaseName());

// Splits the info lines into the lists printed together: each list starts at multipv 1.
std::vector<std::vector<std::string>> multipv_lists(const std::vector<std::string>& lines) {
    std::vector<std::vector<std::string>> lists;
    for (const std::string& line : info_depth_lines(lines)) {
        if (field_of(line, "multipv") == "1" || lists.empty())
            lists.emplace_back();
        lists.back().push_back(line);
    }
    return lists;
}

void expect_multipv_lists(const std::vector<std::string>& lines, std::size_t count) {
    const std::vector<std::vector<std::string>> lists = multipv_lists(lines);
    ASSERT_FALSE(lists.empty());
    for (const std::vector<std::string>& list : lists) {
        ASSERT_EQ(list.size(), count) << testing::PrintToString(list);
        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_TRUE(std::regex_match(list[i], InfoDepthLine)) << list[i];
            EXPECT_EQ(field_of(list[i], "multipv"), std::to_string(i + 1)) << list[i];
            if (i > 0 && field_of(list[i], "cp") != "" && field_of(list[i - 1], "cp") != "") {
                EXPECT_LE(std::stoi(field_of(list[i], "cp")),
                          std::stoi(field_of(list[i - 1], "cp")))
                    << list[i];
            }
        }
        // Every line starts with another move.
        std::vector<std::string> first_moves;
        for (const std::string& line : list) {
            EXPECT_FALSE(contains(first_moves, pv_of(line).at(0))) << line;
            first_moves.push_back(pv_of(line).at(0));
        }
    }
    EXPECT_EQ(bestmove_of(lines.back()), pv_of(lists.back().front()).at(0));
}

struct MultiPvCase {
    const char* name;
    const char* multipv;
    const char* position;
    const char* go;
    std::size_t lines;  // in every list
};

void PrintTo(const MultiPvCase& multipv_case, std::ostream* out) { *out << multipv_case.name; }

class MultiPvReportTest : public testing::TestWithParam<MultiPvCase> {};

TEST_P(MultiPvReportTest, PrintsNumberedListsOfDistinctLinesBestFirst) {
    const MultiPvCase& c = GetParam();
    EngineProcess engine;
    const std::vector<std::string> lines =
        search(engine, std::string("setoption name MultiPV value ") + c.multipv + "\n" + c.position
                           + "\n" + c.go + "\n");
    expect_multipv_lists(lines, c.lines);
}

// The clamped case has 51 legal moves and no quick mate, so the search outlasts its first
// millisecond (a search that ends within it prints no line at all).
// clang-format off
const MultiPvCase MultiPvCases[] = {
    {"three_lines", "3", Middlegame, "go depth 6", 3},
    {"above_the_number_of_moves", "3", TwoMoves, "go depth 9", 2},
    {"100_clamped_to_50", "100", FiftyOneMoves, "go depth 3", 50},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Settings,
                         MultiPvReportTest,
                         testing::ValuesIn(MultiPvCases),
                         test::CaseName());

TEST(ReportSessionTest, MultiPv0PrintsOneLineWithoutMultipvField) {
    EngineProcess engine;
    const std::vector<std::string> lines = search(
        engine, std::string("setoption name MultiPV value 0\n") + Middlegame + "\ngo depth 7\n");
    const std::vector<std::string> info = info_depth_lines(lines);
    ASSERT_FALSE(info.empty());
    for (const std::string& line : info)
        EXPECT_EQ(field_of(line, "multipv"), "") << line;
}

TEST(ReportSessionTest, SearchmovesDropsBadMovesAndSearchesOnlyTheRest) {
    EngineProcess engine;
    const std::vector<std::string> lines = search(
        engine, "position startpos\ngo depth 5 searchmoves zz a2a3 e7e5 h2h3 e2e5 a2a3 e1g1\n");
    const std::vector<std::string> allowed = {"a2a3", "h2h3"};
    EXPECT_TRUE(contains(allowed, bestmove_of(lines.back()))) << lines.back();
    for (const std::string& line : info_depth_lines(lines))
        EXPECT_TRUE(contains(allowed, pv_of(line).at(0))) << line;
}

TEST(ReportSessionTest, SearchmovesWithOnlyBadMovesSearchesEveryMove) {
    EngineProcess engine;
    const std::vector<std::string> lines =
        search(engine, "position startpos\ngo depth 3 searchmoves zz e2e5\n");
    EXPECT_TRUE(contains(legal_moves("position startpos"), bestmove_of(lines.back())));
}

TEST(ReportSessionTest, SearchmovesWithMultiPvGivesOneLinePerAllowedMove) {
    EngineProcess engine;
    const std::vector<std::string> lines = search(
        engine,
        "setoption name MultiPV value 3\nposition startpos\ngo depth 7 searchmoves g1f3 b1c3\n");
    expect_multipv_lists(lines, 2);
}

struct CastlingCase {
    const char* name;
    const char* setting;
    const char* go;
    const char* bestmove;
};

void PrintTo(const CastlingCase& castling, std::ostream* out) { *out << castling.name; }

class CastlingTextTest : public testing::TestWithParam<CastlingCase> {};

TEST_P(CastlingTextTest, BestmoveAndPvWriteCastlingInTheChosenNotation) {
    EngineProcess engine;
    const std::vector<std::string> lines =
        search(engine, std::string("setoption name UCI_Chess960 value ") + GetParam().setting
                           + "\nposition fen r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1\n"
                           + GetParam().go + "\n");
    EXPECT_EQ(bestmove_of(lines.back()), GetParam().bestmove);
    for (const std::string& line : info_depth_lines(lines))
        EXPECT_EQ(pv_of(line).at(0), GetParam().bestmove) << line;
}

// clang-format off
const CastlingCase CastlingCases[] = {
    {"standard_short", "false", "go depth 3 searchmoves e1g1", "e1g1"},
    {"standard_long_given_as_king_onto_rook", "false", "go depth 3 searchmoves e1a1", "e1c1"},
    {"chess960_short", "true", "go depth 3 searchmoves e1g1", "e1h1"},
    {"chess960_long", "true", "go depth 3 searchmoves e1a1", "e1a1"},
    {"chess960_value_is_case_sensitive", "True", "go depth 3 searchmoves e1h1", "e1g1"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Settings,
                         CastlingTextTest,
                         testing::ValuesIn(CastlingCases),
                         test::CaseName());

// The grammar of InfoDepthLine with the wdl field right after the score.
const std::regex InfoDepthLineWithWdl(
    "info depth [1-9][0-9]* seldepth [0-9]+( multipv [1-9][0-9]*)?"
    " score (cp -?[0-9]+|mate -?[1-9][0-9]*) wdl [0-9]+ [0-9]+ [0-9]+"
    " time [0-9]+ nodes [0-9]+ nps (0|[1-9][0-9]*000) pv ([a-h][1-8][a-h][1-8][qrbn]? )+");

// Three shares that make 1000, a sure result for a mate, and even chances for an even score.
void expect_consistent_wdl(const std::string& line) {
    const std::vector<std::string> words = words_of(line);
    const auto at = std::find(words.begin(), words.end(), "wdl");
    ASSERT_TRUE(words.end() - at > 3) << line;
    const int win = std::stoi(at[1]);
    const int draw = std::stoi(at[2]);
    const int loss = std::stoi(at[3]);
    EXPECT_EQ(win + draw + loss, 1000) << line;
    EXPECT_GE(draw, 0) << line;
    const std::string mate = field_of(line, "mate");
    if (!mate.empty()) {
        EXPECT_EQ(win, mate[0] == '-' ? 0 : 1000) << line;
    }
    if (field_of(line, "cp") == "0") {
        EXPECT_EQ(win, loss) << line;
    }
}

struct WdlCase {
    const char* name;
    std::string commands;
    // The wdl field of the last line, when the position fixes it.
    const char* last_wdl;
};

void PrintTo(const WdlCase& wdl_case, std::ostream* out) { *out << wdl_case.name; }

class WdlReportTest : public testing::TestWithParam<WdlCase> {};

TEST_P(WdlReportTest, EveryScoreLineCarriesTheChancesAfterTheScore) {
    EngineProcess engine;
    const std::vector<std::string> lines =
        search(engine, "setoption name UCI_ShowWDL value true\n" + GetParam().commands + "\n");
    const std::vector<std::string> info = info_depth_lines(lines);
    ASSERT_FALSE(info.empty()) << testing::PrintToString(lines);
    for (const std::string& line : info) {
        EXPECT_TRUE(std::regex_match(line, InfoDepthLineWithWdl)) << line;
        expect_consistent_wdl(line);
    }
    if (*GetParam().last_wdl != '\0') {
        const std::size_t at = info.back().find(" wdl ");
        ASSERT_NE(at, std::string::npos) << info.back();
        EXPECT_EQ(info.back().substr(at + 5, std::string(GetParam().last_wdl).size()),
                  GetParam().last_wdl)
            << info.back();
    }
}

// "go nodes 1" ends before the first line is finished: its one line is scored by the static
// evaluation.
// clang-format off
const WdlCase WdlCases[] = {
    {"classic_depth_7", std::string(Middlegame) + "\ngo depth 7", ""},
    {"modern_multipv_3", "setoption name SearchStyle value Modern\nsetoption name MultiPV value 3\n"
        + std::string(Middlegame) + "\ngo depth 7", ""},
    {"static_evaluation_of_one_node", std::string(Middlegame) + "\ngo nodes 1", ""},
    {"white_mates_in_4",
        "position fen r1bk3r/pppq1ppp/5n2/4N1N1/2Bp4/Bn6/P4PPP/4R1K1 w - - 1 1\ngo depth 12",
        "1000 0 0"},
    {"black_is_mated_in_6", "position fen 8/3k4/8/2K5/8/8/8/1Q6 b - - 0 1\ngo depth 12",
        "0 0 1000"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Searches, WdlReportTest, testing::ValuesIn(WdlCases), test::CaseName());

// A check option is on only for exactly "true": otherwise the lines stay as they were.
TEST(ReportSessionTest, ShowWdlOtherThanExactlyTrueLeavesTheLinesAlone) {
    EngineProcess engine;
    const std::string settings =
        "setoption name UCI_ShowWDL value true\nsetoption name UCI_ShowWDL value True\n";
    const std::vector<std::string> lines = search(engine, settings + Middlegame + "\ngo depth 5\n");
    const std::vector<std::string> info = info_depth_lines(lines);
    ASSERT_FALSE(info.empty());
    for (const std::string& line : info)
        EXPECT_TRUE(std::regex_match(line, InfoDepthLine)) << line;
}

}  // namespace
}  // namespace korvane::e2e
