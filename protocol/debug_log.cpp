/*
 * Keeps an appended traffic log and two search logs that are emptied on each switch; stream errors
 * are cleared or ignored, never reported.
 */
#include "protocol/debug_log.h"

#include <atomic>

namespace korvane {

namespace {

std::atomic<std::uint32_t> logs_built{0};

// Closes the stream and, when `on`, opens `name` emptied.
void reopen_emptied(std::ofstream& stream, const std::string& name, bool on) {
    // Closing a stream that is not open sets its fail bit, so the state is cleared afterwards.
    stream.close();
    stream.clear();
    if (on)
        stream.open(name, std::ios::out | std::ios::trunc);
}

}  // namespace

// The atomic pre-increment gives each log a distinct number, even when built on different threads.
DebugLog::DebugLog() : number(++logs_built) {}

void DebugLog::open() {
    if (file.is_open())
        return;
    file.clear();
    file.open(DebugLogFileName, std::ios::out | std::ios::app);
}

void DebugLog::close() {
    if (file.is_open())
        file.close();
    file.clear();
}

void DebugLog::write(std::string_view text) {
    if (!file.is_open())
        return;
    file << text << '\n';
    file.flush();
}

std::string DebugLog::search_log_name() const {
    return "analysis_" + std::to_string(number) + ".log";
}

void DebugLog::set_search_logs(bool on) {
    reopen_emptied(search_log, search_log_name(), on);
    reopen_emptied(eval_log, EvalLogFileName, on);
}

}  // namespace korvane
