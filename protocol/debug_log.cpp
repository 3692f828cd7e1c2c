#include "protocol/debug_log.h"

namespace korvane {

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

}  // namespace korvane
