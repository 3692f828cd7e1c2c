// Search control over pipes: "go" with its limits, "stop", "ponderhit", "quit", "isready"
// during a search, and the commands a running search ignores or makes wait. Every search
// is judged by its "bestmove": exactly one per "go", a legal move whenever there is one.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/e2e/engine_process.h"
#include "tests/e2e/session_support.h"
#include "tests/support/case_name.h"

namespace korvane::e2e {
namespace {

using std::chrono::milliseconds;

constexpr const char* Startpos = "position startpos";
constexpr const char* AfterE4 = "position startpos moves e2e4";
constexpr const char* Middlegame =
    "position fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";

// A span in which a search that should be waiting would certainly have printed its move.
constexpr milliseconds QuietSpan{1500};

// Sends the position and the commands, then reads through the next "bestmove".
std::vector<std::string> search(EngineProcess& engine,
                                const std::string& position,
                                const std::string& commands) {
    engine.send(position + "\n" + commands);
    return engine.read_through("bestmove", search_timeout());
}

TEST(SearchSessionTest, GoDepth5PrintsOneLegalBestmoveAfterInfoHashfull) {
    EngineProcess engine;
    const std::vector<std::string> lines = search(engine, Middlegame, "go depth 5\n");
    expect_legal_bestmove(lines, Middlegame);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2].rfind("info hashfull ", 0), 0u);
    EXPECT_EQ(count_starting_with(lines, "bestmove"), 1);
    expect_nothing_more(engine);
}

TEST(SearchSessionTest, IsreadyDuringGoInfiniteIsAnsweredAtOnce) {
    EngineProcess engine;
    engine.send("go infinite\nisready\n");
    const std::vector<std::string> lines = engine.read_through("readyok", answer_timeout());
    EXPECT_EQ(count_starting_with(lines, "bestmove"), 0);
    engine.send("stop\n");
    expect_legal_bestmove(engine.read_through("bestmove", search_timeout()), Startpos);
    expect_nothing_more(engine);
}

TEST(SearchSessionTest, GoInfiniteWaitsForStop) {
    EngineProcess engine;
    engine.send("go infinite\n");
    EXPECT_EQ(count_starting_with(lines_during(engine, QuietSpan), "bestmove"), 0);
    engine.send("stop\n");
    expect_legal_bestmove(engine.read_through("bestmove", search_timeout()), Startpos);
    expect_nothing_more(engine);
}

struct HeldSession {
    const char* name;
    const char* go;
    const char* release;
};

void PrintTo(const HeldSession& session, std::ostream* out) { *out << session.name; }

class HeldBestmoveSessionTest : public testing::TestWithParam<HeldSession> {};

// Searches that end by themselves while infinite or pondering hold their "bestmove".
TEST_P(HeldBestmoveSessionTest, BestmoveComesOnlyAfterTheReleasingCommand) {
    EngineProcess engine;
    engine.send(std::string(AfterE4) + "\n" + GetParam().go + "\n");
    EXPECT_EQ(count_starting_with(lines_during(engine, QuietSpan), "bestmove"), 0);
    engine.send(std::string(GetParam().release) + "\n");
    const std::vector<std::string> lines = engine.read_through("bestmove", search_timeout());
    expect_legal_bestmove(lines, AfterE4);
    EXPECT_EQ(count_starting_with(lines, "bestmove"), 1);
    expect_nothing_more(engine);
}

const HeldSession HeldSessions[] = {
    {"go_infinite_depth_3_stop", "go infinite depth 3", "stop"},
    {"go_ponder_depth_3_ponderhit", "go ponder depth 3", "ponderhit"},
    {"go_ponder_depth_3_stop", "go ponder depth 3", "stop"},
    // Pondering is not stopped by the clock; after "ponderhit" the spent budget ends it.
    {"go_ponder_wtime_100_btime_100_ponderhit", "go ponder wtime 100 btime 100", "ponderhit"},
    {"go_ponder_movetime_200_ponderhit", "go ponder movetime 200", "ponderhit"},
};

INSTANTIATE_TEST_SUITE_P(Sessions,
                         HeldBestmoveSessionTest,
                         testing::ValuesIn(HeldSessions),
                         test::CaseName());

TEST(SearchSessionTest, PositionAndGoDuringASearchAreIgnored) {
    EngineProcess engine;
    engine.send("position startpos\ngo infinite\nposition startpos moves e2e4\ngo depth 1\n");
    EXPECT_EQ(count_starting_with(lines_during(engine, QuietSpan), "bestmove"), 0);
    engine.send("stop\n");
    expect_legal_bestmove(engine.read_through("bestmove", search_timeout()), Startpos);
    expect_nothing_more(engine);
    // The ignored "position" left the start position in place.
    expect_legal_bestmove(search(engine, "", "go depth 1\n"), Startpos);
}

// Some GUIs send the next position and "go" right after "stop", without waiting for the
// "bestmove" of the stopped search.
TEST(SearchSessionTest, StopPositionGoInOneWriteAnswerBothSearchesInOrder) {
    EngineProcess engine;
    engine.send("position startpos\ngo infinite\n");
    lines_during(engine, milliseconds(200));
    engine.send("stop\nposition startpos moves e2e4\ngo depth 4\n");
    const std::vector<std::string> first = engine.read_through("bestmove", search_timeout());
    expect_legal_bestmove(first, Startpos);
    const std::vector<std::string> second = engine.read_through("bestmove", search_timeout());
    expect_legal_bestmove(second, AfterE4);
    expect_nothing_more(engine);
}

// A search stopped before it searched a root move answers a move of its own position, never
// the move of the search before it (here illegal: the king has castled already).
TEST(SearchSessionTest, SearchStoppedAtOnceAnswersAMoveOfItsOwnPosition) {
    const std::string before =
        "position fen r3kb1r/pp1bpp1p/2np1p2/qB6/3NP3/2N5/PPP2PPP/R2QK2R w KQkq - 2 9";
    EngineProcess engine;
    for (int round = 0; round < 5; ++round) {
        const std::vector<std::string> first = search(engine, before, "go depth 6\n");
        ASSERT_EQ(bestmove_of(first.back()), "e1g1");
        const std::string after = before + " moves e1g1 h8g8";
        expect_legal_bestmove(search(engine, after, "go movetime 50\nstop\n"), after);
    }
}

TEST(SearchSessionTest, QuitDuringASearchEndsTheEngineWithoutBestmove) {
    EngineProcess engine;
    engine.send("go infinite\n");
    lines_during(engine, milliseconds(300));
    engine.send("quit\n");
    EXPECT_EQ(count_starting_with(engine.read_until_end(search_timeout()), "bestmove"), 0);
    EXPECT_EQ(engine.wait_for_exit(search_timeout()), 0);
}

TEST(SearchSessionTest, EndOfInputDuringASearchEndsTheEngineWithoutBestmove) {
    EngineProcess engine;
    engine.send("go ponder\n");
    lines_during(engine, milliseconds(300));
    engine.close_input();
    EXPECT_EQ(count_starting_with(engine.read_until_end(search_timeout()), "bestmove"), 0);
    EXPECT_EQ(engine.wait_for_exit(search_timeout()), 0);
}

// The move a search answers is the first move of the last line it printed, also when its
// last iteration failed low and was stopped before it found a line of its own (the king
// and pawn ending fails low at depth 8 and stops there under these node limits).
struct LastLineCase {
    const char* name;
    const char* position;
    const char* go;
};

class LastLineSessionTest : public testing::TestWithParam<LastLineCase> {};

TEST_P(LastLineSessionTest, BestmoveIsTheFirstMoveOfTheLastLinePrinted) {
    EngineProcess engine;
    const std::vector<std::string> lines =
        search(engine, std::string("ucinewgame\n") + GetParam().position,
               std::string(GetParam().go) + "\n");
    std::string last_line_move;
    for (const std::string& line : lines) {
        const std::vector<std::string> words = words_of(line);
        for (std::size_t i = 0; i + 1 < words.size(); ++i) {
            if (words[0] == "info" && words[i] == "pv")
                last_line_move = words[i + 1];
        }
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(bestmove_of(lines.back()), last_line_move);
}

const LastLineCase LastLineCases[] = {
    {"pawn_ending_8000_nodes", "position fen 8/6kP/8/5K2/8/8/8/8 w - - 1 73", "go nodes 8000"},
    {"pawn_ending_7500_nodes", "position fen 8/6kP/8/5K2/8/8/8/8 w - - 1 73", "go nodes 7500"},
    {"pawn_ending_9000_nodes", "position fen 8/6kP/8/5K2/8/8/8/8 w - - 1 73", "go nodes 9000"},
    {"middlegame_depth_6", Middlegame, "go depth 6"},
};

INSTANTIATE_TEST_SUITE_P(Sessions,
                         LastLineSessionTest,
                         testing::ValuesIn(LastLineCases),
                         test::CaseName());

TEST(SearchSessionTest, GoNodes20000ReportsNoMoreNodes) {
    EngineProcess engine;
    const std::vector<std::string> lines = search(engine, Middlegame, "go nodes 20000\n");
    expect_legal_bestmove(lines, Middlegame);
    for (const std::string& line : lines) {
        const std::vector<std::string> words = words_of(line);
        for (std::size_t i = 0; i + 1 < words.size(); ++i) {
            if (words[i] == "nodes") {
                EXPECT_LE(std::stoll(words[i + 1]), 20000) << line;
            }
        }
    }
}

TEST(SearchSessionTest, GoDepth4SearchesNoDeeper) {
    EngineProcess engine;
    const std::vector<std::string> lines = search(engine, Middlegame, "go depth 4\n");
    expect_legal_bestmove(lines, Middlegame);
    for (const std::string& line : lines) {
        const std::vector<std::string> words = words_of(line);
        if (words.size() > 2 && words[1] == "depth") {
            EXPECT_LE(std::stoi(words[2]), 4) << line;
        }
    }
}

struct LimitSession {
    const char* name;
    const char* position;
    const char* go;
};

void PrintTo(const LimitSession& session, std::ostream* out) { *out << session.name; }

class LimitSessionTest : public testing::TestWithParam<LimitSession> {};

// However small the budget, a position with legal moves gets one of them, never "0000".
TEST_P(LimitSessionTest, AnswersALegalMove) {
    EngineProcess engine;
    const std::vector<std::string> lines =
        search(engine, GetParam().position, std::string(GetParam().go) + "\n");
    expect_legal_bestmove(lines, GetParam().position);
    EXPECT_EQ(count_starting_with(lines, "bestmove"), 1);
    expect_nothing_more(engine);
}

// clang-format off
const LimitSession LimitSessions[] = {
    {"startpos_go_movetime_50", Startpos, "go movetime 50"},
    {"startpos_go_movetime_300", Startpos, "go movetime 300"},
    {"startpos_go_movetime_0", Startpos, "go movetime 0"},
    {"startpos_go_wtime_100_btime_100", Startpos, "go wtime 100 btime 100"},
    // Less time than MoveOverhead (100 ms) keeps in hand.
    {"startpos_go_wtime_50_btime_50", Startpos, "go wtime 50 btime 50"},
    {"after_e4_go_wtime_50_btime_20", AfterE4, "go wtime 50 btime 20"},
    {"startpos_go_wtime_0_btime_0", Startpos, "go wtime 0 btime 0"},
    {"startpos_go_wtime_minus_100", Startpos, "go wtime -100 btime -100"},
    {"startpos_go_wtime_3000_btime_3000", Startpos, "go wtime 3000 btime 3000"},
    {"middlegame_go_wtime_1000_winc_5000", Middlegame,
        "go wtime 1000 btime 1000 winc 5000 binc 5000"},
    {"middlegame_go_btime_60000_movestogo_1", Middlegame, "go wtime 2000 btime 60000 movestogo 1"},
    {"startpos_go_nodes_0", Startpos, "go nodes 0"},
    {"startpos_go_nodes_1", Startpos, "go nodes 1"},
    {"startpos_go_depth_0", Startpos, "go depth 0"},
    {"startpos_go_depth_minus_1", Startpos, "go depth -1"},
    {"startpos_go_mate_1_without_mate", Startpos, "go mate 1"},
    {"middlegame_go_movetime_junk", Middlegame, "go movetime soon"},
    // "go" and "stop" in one write.
    {"middlegame_go_infinite_stop", Middlegame, "go infinite\nstop"},
    {"middlegame_go_ponder_stop", Middlegame, "go ponder\nstop"},
    {"startpos_go_stop", Startpos, "go\nstop"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Sessions,
                         LimitSessionTest,
                         testing::ValuesIn(LimitSessions),
                         test::CaseName());

TEST(SearchSessionTest, AMatedSideAnswers0000) {
    EngineProcess engine;
    const std::string mated =
        "position fen rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3";
    EXPECT_EQ(search(engine, mated, "go depth 3\n").back(), "bestmove 0000");
    expect_nothing_more(engine);
}

}  // namespace
}  // namespace korvane::e2e
