#pragma once

// The debug log "korvane_debugfile.log": the protocol traffic, appended to and flushed line
// by line, so that several runs (and several engine processes) can share one file; each
// engine marks its own lines with its instance number.
//
// The log is a debugging aid, never a reason to fail: a file that cannot be opened (no
// permission, a directory of that name) leaves the log closed, and its lines are dropped.

#include <fstream>
#include <string>
#include <string_view>

namespace korvane {

inline constexpr const char* DebugLogFileName = "korvane_debugfile.log";

class DebugLog {
public:
    // Opens the file for appending when it is not open yet; a failed open is retried on the
    // next call.
    void open();
    void close();
    bool is_open() const { return file.is_open(); }

    // One line: the text, a newline, a flush. Does nothing while the log is closed.
    void write(std::string_view text);

private:
    std::ofstream file;
};

}  // namespace korvane
