// The search logs beside the debug log: created or emptied when debugging is switched on.

#include "protocol/debug_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace korvane {
namespace {

// Runs the test inside a directory of its own, which it removes afterwards.
class SearchLogTest : public testing::Test {
protected:
    void SetUp() override {
        previous = std::filesystem::current_path();
        directory = std::filesystem::path(testing::TempDir()) / "korvane_search_log_test";
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        std::filesystem::current_path(directory);
    }
    void TearDown() override {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(directory);
    }

    static void write_stale(const std::string& name) { std::ofstream(name) << "old contents\n"; }

    std::filesystem::path previous;
    std::filesystem::path directory;
};

TEST_F(SearchLogTest, SwitchingOnEmptiesBothLogsEveryTime) {
    DebugLog log;
    const std::string search_log = log.search_log_name();
    ASSERT_TRUE(std::regex_match(search_log, std::regex("analysis_[1-9][0-9]*\\.log")));
    write_stale(search_log);
    write_stale(EvalLogFileName);

    log.set_search_logs(true);
    EXPECT_EQ(std::filesystem::file_size(search_log), 0u);
    EXPECT_EQ(std::filesystem::file_size(EvalLogFileName), 0u);

    log.set_search_logs(false);
    write_stale(search_log);
    write_stale(EvalLogFileName);
    log.set_search_logs(true);
    log.set_search_logs(true);
    EXPECT_EQ(std::filesystem::file_size(search_log), 0u);
    EXPECT_EQ(std::filesystem::file_size(EvalLogFileName), 0u);
    // The traffic log is a file of its own, opened only by open().
    EXPECT_FALSE(std::filesystem::exists(DebugLogFileName));
}

TEST_F(SearchLogTest, SwitchingOffCreatesNothing) {
    DebugLog log;
    log.set_search_logs(false);
    EXPECT_TRUE(std::filesystem::is_empty(directory));
}

TEST_F(SearchLogTest, EveryLogHasASearchLogOfItsOwn) {
    const DebugLog first;
    const DebugLog second;
    EXPECT_NE(first.search_log_name(), second.search_log_name());
}

}  // namespace
}  // namespace korvane
