#pragma once

// Everything the engine writes: its answers on standard output (each line flushed at once,
// as a GUI waits for it) and, while debugging is on, their copies in the debug log. One per
// engine, used on the main thread only, so lines never interleave.

#include <cstdint>
#include <ostream>
#include <string_view>

#include "protocol/debug_log.h"

namespace korvane {

class UciOutput {
public:
    explicit UciOutput(std::ostream& output);

    // A whole line, also copied to the debug log as the engine's.
    void say(std::string_view text);
    // A whole line that the debug log leaves out (book answers, bench).
    void say_unlogged(std::string_view text);
    // Text as it is, without a newline added and never logged (reports that end their own
    // lines, the start of a bench line).
    void write(std::string_view text);
    // A line for the debug log alone, while debugging is on.
    void log_line(std::string_view text);

    // Switches debugging and opens or closes the debug log and the search logs with it.
    void set_debug(bool on);
    bool is_debug_enabled() const { return debug_enabled; }
    // Marks this engine's lines in a debug log that several engines share.
    int instance() const { return instance_number; }

private:
    std::ostream& output;
    DebugLog debug_log;
    std::int32_t instance_number;
    bool debug_enabled = false;
};

}  // namespace korvane
