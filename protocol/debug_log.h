#pragma once

// The debug log "korvane_debugfile.log": the protocol traffic, appended to and flushed line
// by line, so that several runs (and several engine processes) can share one file; each
// engine marks its own lines with its instance number.
//
// Beside it, the search logs: "analysis_<n>.log" (n numbers the logs built in the process,
// from 1, so the one engine of the program writes "analysis_1.log") and "eval_log.log".
// Switching debugging on creates or empties them, switching it off closes them; nothing is
// written to them.
//
// The logs are a debugging aid, never a reason to fail: a file that cannot be opened (no
// permission, a directory of that name) leaves that log closed, and its lines are dropped.

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

namespace korvane {

inline constexpr const char* DebugLogFileName = "korvane_debugfile.log";
inline constexpr const char* EvalLogFileName = "eval_log.log";

class DebugLog {
public:
    DebugLog();
    DebugLog(const DebugLog&) = delete;
    DebugLog& operator=(const DebugLog&) = delete;

    // Opens the file for appending when it is not open yet; a failed open is retried on the
    // next call.
    void open();
    void close();
    bool is_open() const { return file.is_open(); }

    // One line: the text, a newline, a flush. Does nothing while the log is closed.
    void write(std::string_view text);

    // Opens (creating or emptying, even when they are open already) or closes the search
    // logs. Failures only set the streams' state.
    void set_search_logs(bool on);
    // "analysis_<n>.log" with this log's number.
    std::string search_log_name() const;

private:
    std::ofstream file;
    std::uint32_t number;
    std::ofstream search_log;
    std::ofstream eval_log;
};

}  // namespace korvane
