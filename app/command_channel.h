#pragma once

// The objects through which input lines travel from the reader thread to the interpreter.
// One instance lives in main() for the whole run; every member is touched only while
// command_mutex is held.

#include <condition_variable>
#include <mutex>

#include "protocol/engine.h"

namespace korvane {

struct CommandChannel {
    std::mutex command_mutex;
    // Waited on by the main thread alone; the reader signals after each queued line and
    // the search whenever it has something to report.
    std::condition_variable command_signal;
    LineQueue input_queue;    // filled by the reader thread
    LineQueue command_queue;  // filled by the main loop, emptied by Engine::process_commands
};

}  // namespace korvane
