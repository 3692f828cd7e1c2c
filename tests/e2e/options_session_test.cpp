// Options over pipes, judged by behaviour: Hash sizes through the table's fill, the debug
// log and the search's log files in the engine's working directory, and the opening book
// answering "go".

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/engine_process.h"
#include "tests/e2e/session_support.h"
#include "tests/support/case_name.h"
#include "tests/support/scratch_directory.h"

namespace korvane::e2e {
namespace {

using std::chrono::milliseconds;
using test::ScratchDirectory;

// Sent as it stands by search_with_hash, which adds the newline and the "go". White is to move and
// both sides may still castle.
constexpr const char* Middlegame =
    "position fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";

// The defaults stand for a search that gave no figures: -1 cannot be a real fill, which UCI
// reports from 0 to 1000.
struct HashOutcome {
    int hashfull = -1;
    std::string bestmove;
};

// A fixed-depth search from a fresh engine depends only on the table's size, and a smaller
// table fills faster.
HashOutcome search_with_hash(const std::string& hash_command) {
    // A new process per call keeps entries of an earlier search out of the table. No "quit" is
    // sent: the destructor ends the engine on return.
    EngineProcess engine;
    engine.send(hash_command + "\n" + Middlegame + "\ngo depth 8\n");
    const std::vector<std::string> lines = engine.read_through("bestmove", search_timeout());
    if (lines.size() < 2)
        return {};
    // The line before the bestmove must be the one reporting the fill, with the number as its last
    // word: "info hashfull 123" gives 123, and std::stoi throws if that word is no number. The
    // size check above comes first because size() is unsigned, so size() - 2 would wrap around for
    // a single line.
    return {std::stoi(words_of(lines[lines.size() - 2]).back()), bestmove_of(lines.back())};
}

// 3, 6 and 7 must give one table size, while 7 and 8 lie on either side of a step to a larger one.
// The command for 7 writes the option name in lower case, so the test also expects names to match
// whatever their case.
TEST(HashSessionTest, SizesThatRoundToOneTableSearchAlikeAndALargerTableFillsLess) {
    const HashOutcome at3 = search_with_hash("setoption name Hash value 3");
    const HashOutcome at6 = search_with_hash("setoption name Hash value 6");
    const HashOutcome at7 = search_with_hash("setoption name hash value 7");
    const HashOutcome at8 = search_with_hash("setoption name Hash value 8");
    EXPECT_EQ(at3.hashfull, at6.hashfull);
    EXPECT_EQ(at6.hashfull, at7.hashfull);
    EXPECT_EQ(at3.bestmove, at7.bestmove);
    // The comparison is strict, so the search must be deep enough to put a visible load on the
    // smaller table. At a depth where both report 0 this would fail.
    EXPECT_LT(at8.hashfull, at7.hashfull);
}

// 1099511627776 is 2^40; as UCI counts Hash in megabytes, that asks for 2^60 bytes. In the last
// command the keyword itself is spelled "Value", which must make the engine ignore the line rather
// than set 8.
TEST(HashSessionTest, UnallocatableOrIgnoredSizesKeepTheDefaultTable) {
    // Setting 128 explicitly ties the test to the default size: if the engine's default changes,
    // this number has to change with it.
    const HashOutcome reference = search_with_hash("setoption name Hash value 128");
    for (const char* command : {"setoption name Hash value 1099511627776",
                                "setoption name Hash value 0", "setoption name Hash Value 8"}) {
        const HashOutcome outcome = search_with_hash(command);
        EXPECT_EQ(outcome.hashfull, reference.hashfull) << command;
        EXPECT_EQ(outcome.bestmove, reference.bestmove) << command;
    }
}

// Runs a debug session in `scratch` and returns its standard output.
std::vector<std::string> debug_session(const ScratchDirectory& scratch,
                                       const std::string& switch_on) {
    EngineProcess engine(korvane_command(), scratch.path());
    // "isready" directly follows the switch so that its command and answer are the first two
    // entries this session logs; expect_debug_files reads the instance number from the second.
    engine.send(switch_on + "\nisready\nposition startpos\ngo depth 4\n");
    std::vector<std::string> lines = engine.read_through("bestmove", search_timeout());
    // Logging ends before the second "isready" and "quit", so neither they nor the second
    // "readyok" belong in the log.
    engine.send("debug off\nisready\nquit\n");
    for (const std::string& line : engine.read_until_end(search_timeout()))
        lines.push_back(line);
    // The caller reads the log files next, so the engine has to be gone by then, with everything
    // written.
    EXPECT_EQ(engine.wait_for_exit(search_timeout()), 0);
    return lines;
}

// The log has the commands as received and the engine's answers as printed, marked with
// the instance number; the end of a search is marked before its last report.
std::vector<std::string> expected_log(const std::vector<std::string>& output,
                                      const std::string& n) {
    // Only answers carry the instance number; received commands are marked with a plain "engine
    // <-".
    std::vector<std::string> log = {"engine <- isready", "engine_" + n + " -> readyok",
                                    "engine <- position startpos", "engine <- go depth 4"};
    // Both "readyok" lines of the output are passed over: the first is already in the list above
    // at its place, the second was printed after logging had stopped.
    for (const std::string& line : output) {
        if (line.rfind("info", 0) == 0 || line.rfind("bestmove", 0) == 0)
            log.push_back("engine_" + n + " -> " + line);
    }
    log.push_back("engine <- debug off");
    return log;
}

// `earlier_lines` is how many lines the log held before the session. The function returns void
// because the ASSERT macros need that; a failed one leaves only this function, not the calling
// test.
void expect_debug_files(const ScratchDirectory& scratch,
                        const std::vector<std::string>& output,
                        std::size_t earlier_lines) {
    std::vector<std::string> log = scratch.read_lines("korvane_debugfile.log");
    // At least two lines of this session are needed, or log[1] below would not exist. With 2
    // earlier lines the log must have 4 or more.
    ASSERT_GT(log.size(), earlier_lines + 1);
    log.erase(log.begin(), log.begin() + std::ptrdiff_t(earlier_lines));
    std::smatch match;
    ASSERT_TRUE(std::regex_match(log[1], match, std::regex("engine_([0-9]+) -> readyok")))
        << log[1];
    // Copied out at once, since `match` only points into log[1] and the log is changed further
    // down.
    const std::string n = match[1];
    EXPECT_LT(std::stoi(n), 512);

    const std::string finished =
        "engine_" + n + " --------------------- status: finished -------------------- ";
    const auto status = std::find(log.begin(), log.end(), finished);
    ASSERT_NE(status, log.end());
    const auto go = std::find(log.begin(), log.end(), "engine <- go depth 4");
    const auto hashfull = std::find_if(log.begin(), log.end(), [](const std::string& line) {
        return line.find(" -> info hashfull ") != std::string::npos;
    });
    // Iterators into one vector compare by position, so these two checks state the order of the
    // entries. A missing "go" entry would be end() and fail the first.
    EXPECT_LT(go, status);
    EXPECT_LT(status, hashfull);
    // The status entry never appears on standard output, so it is taken out before the log is
    // compared with it. This has to follow the order checks, because erasing invalidates `status`
    // and the iterators behind it.
    log.erase(status);
    EXPECT_EQ(log, expected_log(output, n));

    std::vector<std::string> search_logs;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
        const std::string name = entry.path().filename().string();
        if (std::regex_match(name, std::regex("analysis_[0-9]+\\.log"))) {
            search_logs.push_back(name);
            EXPECT_EQ(std::filesystem::file_size(entry.path()), 0u) << name;
        }
    }
    EXPECT_EQ(search_logs.size(), 1u) << testing::PrintToString(search_logs);
    // A fatal check, because file_size throws when the file does not exist.
    ASSERT_TRUE(std::filesystem::exists(scratch.path("eval_log.log")));
    EXPECT_EQ(std::filesystem::file_size(scratch.path("eval_log.log")), 0u);
}

TEST(DebugSessionTest, DebugOnWritesTheTrafficToTheLogAndCreatesTheSearchLogs) {
    ScratchDirectory scratch;
    ASSERT_TRUE(scratch.ok());
    expect_debug_files(scratch, debug_session(scratch, "debug on"), 0);
}

TEST(DebugSessionTest, DebugOptionAppendsToTheLogAndEmptiesTheSearchLogs) {
    ScratchDirectory scratch;
    ASSERT_TRUE(scratch.ok());
    // Two complete lines, matching the 2 passed to expect_debug_files. The text put in
    // eval_log.log makes its size of 0 afterwards prove that the engine emptied it.
    scratch.write("korvane_debugfile.log", "an earlier run\nits second line\n");
    scratch.write("eval_log.log", "stale evaluation log\n");
    const std::vector<std::string> output =
        debug_session(scratch, "setoption name Debug value true");
    expect_debug_files(scratch, output, 2);
    // expect_debug_files drops the earlier lines unread, so their survival is checked here. at()
    // throws rather than reading past the end if the log turned out empty.
    EXPECT_EQ(scratch.read_lines("korvane_debugfile.log").at(0), "an earlier run");
}

// Neither an unknown word after "debug" nor "True" with a capital may switch logging on.
TEST(DebugSessionTest, DebugOffWritesNothing) {
    ScratchDirectory scratch;
    ASSERT_TRUE(scratch.ok());
    EngineProcess engine(korvane_command(), scratch.path());
    engine.send("debug maybe\nsetoption name Debug value True\nisready\ngo depth 2\n");
    engine.read_through("bestmove", search_timeout());
    // The session ends by end of input instead of "quit", and the directory is inspected only
    // after the engine has closed its output.
    engine.close_input();
    engine.read_until_end(search_timeout());
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
}

// Directories occupy both log names, so neither can be opened as a file. The later "debug off" and
// "debug on" make the engine try again, and it must still leave with status 0.
TEST(DebugSessionTest, ALogPathThatIsADirectoryLeavesTheEnginePlaying) {
    ScratchDirectory scratch;
    ASSERT_TRUE(scratch.ok());
    std::filesystem::create_directory(scratch.path("korvane_debugfile.log"));
    std::filesystem::create_directory(scratch.path("eval_log.log"));
    EngineProcess engine(korvane_command(), scratch.path());
    engine.send("debug on\nisready\n");
    EXPECT_EQ(engine.read_line(answer_timeout()), "readyok");
    engine.send("go depth 3\n");
    const std::vector<std::string> lines = engine.read_through("bestmove", search_timeout());
    EXPECT_TRUE(contains(legal_moves("position startpos"), bestmove_of(lines.back())));
    engine.send("debug off\ndebug on\nquit\n");
    engine.read_until_end(search_timeout());
    EXPECT_EQ(engine.wait_for_exit(search_timeout()), 0);
}

// A small book made by Debian's polyglot from games written here: every game opens 1.e4
// e5 2.Nf3 Nc6 3.Bc4 Bc5 4.O-O, so the book knows one move in each of those positions.
class BookSessionTest : public testing::Test {
protected:
    // GoogleTest calls this once for each suite built on the fixture, the derived ones included,
    // so the book is made again for each of them at the same path.
    static void SetUpTestSuite() {
        const char* const candidates[] = {"/usr/games/polyglot", "/usr/bin/polyglot"};
        // There is no break, so the last candidate that exists wins: /usr/bin is preferred to
        // /usr/games.
        for (const char* candidate : candidates) {
            if (std::filesystem::exists(candidate))
                polyglot = candidate;
        }
        if (polyglot.empty() || !scratch->ok())
            return;
        std::string pgn;
        // The games part at Black's fourth move, so up to there each position has a single book
        // move.
        const std::pair<const char*, const char*> endings[] = {
            {"Nf6 5. d3 d6", "1-0"}, {"d6 5. c3 Nf6", "0-1"}, {"Nf6 5. Re1 O-O", "1/2-1/2"}};
        for (const auto& [moves, result] : endings) {
            pgn += std::string("[Event \"korvane\"]\n[Result \"") + result
                   + "\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. O-O " + moves + " " + result
                   + "\n\n";
        }
        scratch->write("games.pgn", pgn);
        // The quotes keep the blank in the book's name from splitting the argument. "-min-game 1"
        // keeps moves that occur in only one game.
        const std::string command = polyglot + " make-book -pgn '" + scratch->path("games.pgn")
                                    + "' -bin '" + book_path() + "' -min-game 1 > '"
                                    + scratch->path("make-book.log") + "' 2>&1";
        made = std::system(command.c_str()) == 0 && std::filesystem::exists(book_path());
    }

    // The order matters: `made` is also false when polyglot is absent, and that case must skip,
    // not fail.
    void SetUp() override {
        if (polyglot.empty())
            GTEST_SKIP() << "Debian's polyglot is not installed: no book to test with";
        ASSERT_TRUE(made) << "polyglot make-book failed; see " << scratch->path("make-book.log");
    }

    // The file name has a blank in it: OwnBookPath takes the rest of the line.
    static std::string book_path() { return scratch->path("opening book.bin"); }
    static std::string book_options() {
        return "setoption name OwnBook value true\nsetoption name OwnBookPath value " + book_path()
               + "\n";
    }

    static inline std::string polyglot;
    static inline bool made = false;
    // Created before main and shared by every suite on this fixture, so the book's path stays the
    // same for the whole run.
    static inline const auto scratch = std::make_unique<ScratchDirectory>();
};

// `commands` has no final newline, as the test adds it, and `bestmove` is the bare move. The two
// castling cases reach the same position and differ in spelling: e1g1 normally, e1h1 (king to its
// own rook's square) with UCI_Chess960 on.
struct BookCase {
    const char* name;
    const char* commands;
    const char* bestmove;
};

void PrintTo(const BookCase& book_case, std::ostream* out) { *out << book_case.name; }

// BookSessionTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class BookAnswerTest : public BookSessionTest, public testing::WithParamInterface<BookCase> {};

// Searches deep enough to last beyond the first millisecond, in which no "info" line is
// printed, show that the book did not answer.

// A book move comes at once: no search, so no "info" line and no ponder move.
TEST_P(BookAnswerTest, GoIsAnsweredFromTheBook) {
    EngineProcess engine;
    engine.send(book_options() + GetParam().commands + "\n");
    const std::vector<std::string> lines = engine.read_through("bestmove", search_timeout());
    EXPECT_EQ(lines, std::vector<std::string>{std::string("bestmove ") + GetParam().bestmove});
}

// clang-format off
const BookCase BookCases[] = {
    {"startpos", "position startpos\ngo wtime 60000 btime 60000", "e2e4"},
    {"after_e4", "position startpos moves e2e4\ngo depth 20", "e7e5"},
    {"castling", "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 f8c5\ngo movetime 5000", "e1g1"},
    {"castling_chess960", "setoption name UCI_Chess960 value true\n"
        "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 f8c5\ngo", "e1h1"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Positions, BookAnswerTest, testing::ValuesIn(BookCases), test::CaseName());

struct HeldBookCase {
    const char* name;
    const char* go;
    const char* release;
};

void PrintTo(const HeldBookCase& held, std::ostream* out) { *out << held.name; }

class HeldBookMoveTest : public BookSessionTest,
                         public testing::WithParamInterface<HeldBookCase> {};

// A GUI that ponders takes a "bestmove" before "ponderhit" for a protocol error.
TEST_P(HeldBookMoveTest, PonderAndInfiniteHoldTheBookMoveUntilReleased) {
    EngineProcess engine;
    engine.send(book_options() + "position startpos\n" + GetParam().go + "\nisready\n");
    // "readyok" alone shows two things: the engine still answers while it holds the move, and no
    // bestmove came before it.
    EXPECT_EQ(engine.read_through("readyok", answer_timeout()),
              std::vector<std::string>{"readyok"});
    EXPECT_EQ(lines_during(engine, milliseconds(500)), std::vector<std::string>{});
    engine.send(std::string(GetParam().release) + "\nisready\n");
    // The bestmove must come ahead of the "readyok" asked for after the release. The extra
    // parentheses keep the macro from splitting its arguments at the comma in the braces.
    EXPECT_EQ(engine.read_through("readyok", answer_timeout()),
              (std::vector<std::string>{"bestmove e2e4", "readyok"}));
}

const HeldBookCase HeldBookCases[] = {
    {"go_ponder_ponderhit", "go ponder wtime 1000 btime 1000", "ponderhit"},
    {"go_ponder_stop", "go ponder", "stop"},
    {"go_infinite_stop", "go infinite", "stop"},
};

INSTANTIATE_TEST_SUITE_P(Sessions,
                         HeldBookMoveTest,
                         testing::ValuesIn(HeldBookCases),
                         test::CaseName());

// Every game in the book opens with 1.e4, so the position after 1.d4 is unknown to it.
TEST_F(BookSessionTest, PositionsOutsideTheBookAreSearched) {
    EngineProcess engine;
    engine.send(book_options() + "position startpos moves d2d4\ngo depth 6\n");
    const std::vector<std::string> lines = engine.read_through("bestmove", search_timeout());
    EXPECT_GT(count_starting_with(lines, "info depth"), 0);
    EXPECT_TRUE(contains(legal_moves("position startpos moves d2d4"), bestmove_of(lines.back())));
}

TEST_F(BookSessionTest, RestrictedSearchesAndOwnBookOffDoNotAskTheBook) {
    EngineProcess engine;
    engine.send(book_options() + "position startpos\ngo depth 3 searchmoves d2d4\n");
    // The move itself is the proof here, as the book would have answered e2e4.
    EXPECT_EQ(bestmove_of(engine.read_through("bestmove", search_timeout()).back()), "d2d4");
    // No new position is sent, so this searches the start position again, which the book knows;
    // "info" lines then show that it was not asked.
    engine.send("setoption name OwnBook value false\ngo depth 6\n");
    EXPECT_GT(count_starting_with(engine.read_through("bestmove", search_timeout()), "info depth"),
              0);
}

TEST_F(BookSessionTest, ABookThatCannotBeOpenedSwitchesTheBookOff) {
    EngineProcess engine;
    // A good book is opened first, then the path names a directory, then a missing file, with
    // OwnBook set to true again in between so that the second bad path meets the option switched
    // on. A book left over from the first step would answer the start position without any "info"
    // line.
    engine.send(book_options() + "setoption name OwnBookPath value " + scratch->path()
                + "\nsetoption name OwnBook value true\nsetoption name OwnBookPath value "
                + scratch->path("no such book.bin") + "\nposition startpos\ngo depth 6\n");
    EXPECT_GT(count_starting_with(engine.read_through("bestmove", search_timeout()), "info depth"),
              0);
}

}  // namespace
}  // namespace korvane::e2e
