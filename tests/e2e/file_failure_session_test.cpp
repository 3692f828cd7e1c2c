// Files that fail under a running engine: a debug log that cannot be opened or whose
// directory disappears while the engine writes it, and an opening book that is not a
// regular file or is changed on disk between two searches. Whatever the files do, the
// engine answers "isready" at once, every "go" with a legal move, and leaves with status 0.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/engine_process.h"
#include "tests/e2e/session_support.h"
#include "tests/support/case_name.h"
#include "tests/support/scratch_directory.h"

namespace korvane::e2e {
namespace {

using test::ScratchDirectory;

constexpr const char* StartPosition = "position startpos";
constexpr const char* AfterE4 = "position startpos moves e2e4";

// Published Polyglot keys of the start position and of the position after 1.e4.
constexpr std::uint64_t StartKey = 0x463B96181691FC9CULL;
constexpr std::uint64_t AfterE4Key = 0x823C9B50FD114196ULL;

std::string book_record(std::uint64_t key, int from, int to) {
    const std::uint64_t move = static_cast<std::uint64_t>(from) << 6 | to;
    const std::uint64_t fields[] = {key, move << 48 | std::uint64_t{1} << 32};
    std::string bytes;
    for (const std::uint64_t field : fields)
        for (int shift = 56; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<char>(field >> shift & 0xFF));
    return bytes;
}

// 1.e4 e5 (squares a1 = 0 .. h8 = 63).
std::string good_book() { return book_record(StartKey, 12, 28) + book_record(AfterE4Key, 52, 36); }
// The same keys with moves no piece can make there: a book gone bad must not be played.
std::string bad_book() { return book_record(StartKey, 12, 36) + book_record(AfterE4Key, 52, 28); }

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void make_fifo(const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path; }

// A search that lasts past its first millisecond prints "info" lines; a book answer is
// the bestmove alone.
std::vector<std::string> expect_legal_answer(EngineProcess& engine, const std::string& position) {
    engine.send(position + "\ngo depth 3\n");
    const std::vector<std::string> lines = engine.read_through("bestmove", search_timeout());
    if (lines.empty())
        return lines;
    EXPECT_TRUE(contains(legal_moves(position), bestmove_of(lines.back())))
        << lines.back() << " after " << position;
    return lines;
}

// An engine that does not answer at once is stuck (on a file), and the session ends there.
bool answers_readyok(EngineProcess& engine) {
    engine.send("isready\n");
    return engine.read_line(answer_timeout()) == "readyok";
}

void expect_clean_exit(EngineProcess& engine) {
    engine.send("quit\n");
    engine.read_until_end(search_timeout());
    EXPECT_EQ(engine.wait_for_exit(search_timeout()), 0);
}

struct BookFileCase {
    const char* name;
    void (*before)(const std::string& path);   // makes the file OwnBookPath names
    bool first_from_book;                      // whether the first "go" has a book answer
    void (*between)(const std::string& path);  // changes it after the first "go"
};

void PrintTo(const BookFileCase& book_case, std::ostream* out) { *out << book_case.name; }

void nothing(const std::string&) {}
void good_book_file(const std::string& path) { write_file(path, good_book()); }

// clang-format off
const BookFileCase BookFileCases[] = {
    {"missing_file", nothing, false, nothing},
    {"named_pipe", make_fifo, false, nothing},
    {"deleted", good_book_file, true,
        [](const std::string& path) { std::filesystem::remove(path); }},
    {"truncated_inside_a_record", good_book_file, true,
        [](const std::string& path) { std::filesystem::resize_file(path, 21); }},
    {"overwritten_in_place_with_illegal_moves", good_book_file, true,
        [](const std::string& path) {
            std::fstream(path, std::ios::in | std::ios::out | std::ios::binary) << bad_book();
        }},
    {"replaced_by_a_renamed_file", good_book_file, true,
        [](const std::string& path) {
            write_file(path + ".new", bad_book());
            std::filesystem::rename(path + ".new", path);
        }},
    {"replaced_by_a_named_pipe", good_book_file, true,
        [](const std::string& path) {
            std::filesystem::remove(path);
            make_fifo(path);
        }},
    {"replaced_by_a_directory", good_book_file, true,
        [](const std::string& path) {
            std::filesystem::remove(path);
            std::filesystem::create_directory(path);
        }},
};
// clang-format on

class BookFileFailureTest : public testing::TestWithParam<BookFileCase> {};

// The file is changed between searches; a GUI then sends the options again before the
// next game, so the book is opened anew on whatever the path names by then. A named pipe
// must not be opened at all: the open would wait for a writer, and the engine with it.
TEST_P(BookFileFailureTest, EveryGoGetsALegalMoveWhateverHappensToTheBookFile) {
    ScratchDirectory scratch;
    ASSERT_TRUE(scratch.ok());
    const std::string path = scratch.path("book.bin");
    GetParam().before(path);
    const std::string options =
        "setoption name OwnBook value true\nsetoption name OwnBookPath value " + path + "\n";
    EngineProcess engine(korvane_command(), scratch.path());
    engine.send(options);
    ASSERT_TRUE(answers_readyok(engine));

    const std::vector<std::string> first = expect_legal_answer(engine, StartPosition);
    if (GetParam().first_from_book)
        EXPECT_EQ(first, std::vector<std::string>{"bestmove e2e4"});
    else
        EXPECT_GT(count_starting_with(first, "info depth"), 0);

    GetParam().between(path);
    expect_legal_answer(engine, AfterE4);
    engine.send(options);
    ASSERT_TRUE(answers_readyok(engine));
    expect_legal_answer(engine, StartPosition);
    expect_legal_answer(engine, AfterE4);
    expect_clean_exit(engine);
}

INSTANTIATE_TEST_SUITE_P(Files,
                         BookFileFailureTest,
                         testing::ValuesIn(BookFileCases),
                         test::CaseName());

struct DebugLogCase {
    const char* name;
    void (*before)(const std::string& run_directory);
    void (*between)(const std::string& run_directory);
};

void PrintTo(const DebugLogCase& log_case, std::ostream* out) { *out << log_case.name; }

void no_change(const std::string&) {}

// clang-format off
const DebugLogCase DebugLogCases[] = {
    // A link into a folder that does not exist: no one can create the log, root included.
    {"log_cannot_be_opened",
        [](const std::string& run) {
            std::filesystem::create_symlink(run + "/missing/folder",
                                            run + "/korvane_debugfile.log");
        },
        no_change},
    // The log stays open on the removed file; reopening it after "debug off" fails.
    {"working_directory_removed_while_logging", no_change,
        [](const std::string& run) { std::filesystem::remove_all(run); }},
};
// clang-format on

class DebugLogFailureTest : public testing::TestWithParam<DebugLogCase> {};

TEST_P(DebugLogFailureTest, TheEngineKeepsPlayingWhenItsLogCannotBeWritten) {
    ScratchDirectory scratch;
    ASSERT_TRUE(scratch.ok());
    const std::string run = scratch.path("run");
    std::filesystem::create_directory(run);
    GetParam().before(run);
    EngineProcess engine(korvane_command(), run);
    engine.send("debug on\n");
    ASSERT_TRUE(answers_readyok(engine));
    expect_legal_answer(engine, StartPosition);

    GetParam().between(run);
    expect_legal_answer(engine, AfterE4);
    engine.send("debug off\nsetoption name Debug value true\n");
    ASSERT_TRUE(answers_readyok(engine));
    expect_legal_answer(engine, StartPosition);
    expect_clean_exit(engine);
}

INSTANTIATE_TEST_SUITE_P(Logs,
                         DebugLogFailureTest,
                         testing::ValuesIn(DebugLogCases),
                         test::CaseName());

}  // namespace
}  // namespace korvane::e2e
