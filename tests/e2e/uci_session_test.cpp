// End-to-end sessions: the built engine, started as a GUI starts it, fed a session's input
// and judged by the lines it writes and its exit status. Each case is named after the
// session it runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/engine_process.h"
#include "tests/support/case_name.h"

namespace korvane::e2e {
namespace {

const std::vector<std::string> UciBlock = {
    "id name Korvane 0.41.2",
    "id author Ostrik Velander",
    "option name Hash type spin default 128 min 6 max 4096",
    "option name Threads type spin default 1 min 1 max 256",
    "option name Ponder type check default true",
    "option name OwnBook type check default false",
    "option name UCI_LimitStrength type check default false",
    "option name UCI_Elo type spin default 2600 min 1500 max 2600",
    "option name UCI_Chess960 type check default false",
    "option name MultiPV type spin default 1 min 1 max 256",
    "option name MoveOverhead type spin default 100 min 0 max 5000",
    "option name NodesTime type spin default 0 min 0 max 10000",
    "option name Debug type check default false",
    "option name OwnBookPath type string default book.bin",
    "option name SearchStyle type combo default Classic var Classic var Modern",
    "option name UCI_ShowWDL type check default false",
    "uciok",
};

const std::vector<std::string> Readyok = {"readyok"};

struct Session {
    const char* name;
    std::string input;
    // Sessions that end in "quit" keep standard input open: the engine must leave by
    // itself. The others end by closing it.
    bool ends_with_quit;
    std::vector<std::string> expected;
};

// Test listings name the case, not the bytes of the struct.
void PrintTo(const Session& session, std::ostream* out) { *out << session.name; }

class UciSessionTest : public testing::TestWithParam<Session> {};

TEST_P(UciSessionTest, PrintsExactlyTheExpectedLinesAndExitsWithStatusZero) {
    const Session& session = GetParam();
    EngineProcess engine;
    ASSERT_TRUE(engine.send(session.input));
    if (!session.ends_with_quit)
        engine.close_input();

    EXPECT_EQ(engine.read_until_end(answer_timeout()), session.expected);
    EXPECT_EQ(engine.wait_for_exit(answer_timeout()), 0);
}

// clang-format off
const Session Sessions[] = {
    // The identification block, and what counts as "uci": only the first word.
    {"uci", "uci\n", false, UciBlock},
    {"blanks_uci", "   \t uci\n", false, UciBlock},
    {"uci_with_further_words", "uci please now\n", false, UciBlock},
    {"uci_crlf", "uci\r\n", false, UciBlock},
    {"ucinewgame_isready", "ucinewgame\nisready\n", false, Readyok},
    {"uciok", "uciok\n", false, {}},

    {"isready", "isready\n", false, Readyok},
    {"isready_isready", "isready\nisready\n", false, {"readyok", "readyok"}},
    {"isready_crlf", "isready\r\n", false, Readyok},

    // Unknown words, wrong case and empty or blank lines are ignored without a word.
    {"unknown_words", "hello\nxboard\nprotover 2\ngo2\n", false, {}},
    {"wrong_case_words_isready", "UCI\nIsReady\nISREADY\nQuit\nisready\n", false, Readyok},
    {"empty_lines_isready", "\n\n\nisready\n", false, Readyok},
    {"blank_lines", "   \n\t\n \t \n", false, {}},
    {"empty_input", "", false, {}},

    // Ending: "quit" with or without further words, end of input, and a last line that
    // never got its newline.
    {"quit", "quit\n", true, {}},
    {"quit_with_further_words_isready", "quit now please\nisready\n", true, {}},
    {"blanks_quit", "  quit\nisready\n", true, {}},
    {"isready_quit_isready", "isready\nquit\nisready\n", true, Readyok},
    {"uci_quit", "uci\nquit\n", true, UciBlock},
    {"isready_isready_without_newline", "isready\nisready", false, Readyok},
    {"uci_without_newline", "uci", false, {}},
    {"quit_without_newline", "quit", false, {}},

    // Position commands never answer, also when they are broken; the engine keeps serving.
    {"position_startpos_moves_isready", "position startpos moves e2e4 e7e5 g1f3\nisready\n",
        false, Readyok},
    {"position_testpos_isready", "position testpos\nisready\n", false, Readyok},
    {"position_fen_isready",
        "position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1g1 e8c8\nisready\n", false,
        Readyok},
    {"position_fen_garbage_isready", "position fen this is not a fen at all\nisready\n",
        false, Readyok},
    {"position_fen_without_kings_isready", "position fen 8/8/8/8/8/8/8/8 w - - 0 1\nisready\n",
        false, Readyok},
    {"position_fen_short_moves_isready", "position fen 4k3/8/8/8/8/8/8/4K3 w - moves e1e2\n"
        "isready\n", false, Readyok},
    {"position_startpos_bad_moves_isready",
        "position startpos moves e2e4 e2e4 0000 zz e7e5 e1h8q\nisready\n", false, Readyok},
    {"position_only_isready", "position\nposition moves\nposition sideways\nisready\n", false,
        Readyok},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Sessions, UciSessionTest, testing::ValuesIn(Sessions), test::CaseName());

// "uci" is answered by the main loop as soon as it takes the line from the input, while the
// other commands of the same batch are interpreted afterwards; so the answers of a session
// sent in one piece come in an order that depends on how the reader's lines were batched.
// Each answer still comes whole, and every command is answered once.
struct BatchedSession {
    const char* name;
    std::string input;
    std::vector<std::vector<std::string>> answers;
};

void PrintTo(const BatchedSession& session, std::ostream* out) { *out << session.name; }

class BatchedUciSessionTest : public testing::TestWithParam<BatchedSession> {};

bool is_concatenation_in_some_order(const std::vector<std::string>& lines,
                                    std::vector<std::vector<std::string>> answers) {
    std::sort(answers.begin(), answers.end());
    do {
        std::vector<std::string> joined;
        for (const auto& answer : answers)
            joined.insert(joined.end(), answer.begin(), answer.end());
        if (joined == lines)
            return true;
    } while (std::next_permutation(answers.begin(), answers.end()));
    return false;
}

TEST_P(BatchedUciSessionTest, AnswersEveryCommandWholeAndExitsWithStatusZero) {
    const BatchedSession& session = GetParam();
    EngineProcess engine;
    ASSERT_TRUE(engine.send(session.input));
    engine.close_input();

    const std::vector<std::string> lines = engine.read_until_end(answer_timeout());
    EXPECT_TRUE(is_concatenation_in_some_order(lines, session.answers))
        << testing::PrintToString(lines);
    EXPECT_EQ(engine.wait_for_exit(answer_timeout()), 0);
}

const BatchedSession BatchedSessions[] = {
    {"uci_isready_uci", "uci\nisready\nuci\n", {UciBlock, Readyok, UciBlock}},
    {"isready_uci_isready", "isready\nuci\nisready\n", {Readyok, UciBlock, Readyok}},
    {"position_uci_isready_blanks_uci",
     "position startpos moves e2e4\nuci\nisready\n  uci x\n",
     {UciBlock, Readyok, UciBlock}},
};

INSTANTIATE_TEST_SUITE_P(Sessions,
                         BatchedUciSessionTest,
                         testing::ValuesIn(BatchedSessions),
                         test::CaseName());

// The engine answers while its input stays open, not only once it has read everything.
TEST(InteractiveSessionTest, IsreadyIsAnsweredWhileInputStaysOpen) {
    EngineProcess engine;
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(engine.send("isready\n"));
        EXPECT_EQ(engine.read_line(answer_timeout()), "readyok");
    }
    ASSERT_TRUE(engine.send("quit\n"));
    EXPECT_EQ(engine.read_until_end(answer_timeout()), std::vector<std::string>{});
    EXPECT_EQ(engine.wait_for_exit(answer_timeout()), 0);
}

TEST(InteractiveSessionTest, UciIsAnsweredInFullBeforeTheNextCommandArrives) {
    EngineProcess engine;
    ASSERT_TRUE(engine.send("uci\n"));
    for (const std::string& expected : UciBlock)
        EXPECT_EQ(engine.read_line(answer_timeout()), expected);
    ASSERT_TRUE(engine.send("position startpos moves e2e4\nisready\n"));
    EXPECT_EQ(engine.read_line(answer_timeout()), "readyok");
    engine.close_input();
    EXPECT_EQ(engine.read_until_end(answer_timeout()), std::vector<std::string>{});
    EXPECT_EQ(engine.wait_for_exit(answer_timeout()), 0);
}

}  // namespace
}  // namespace korvane::e2e
