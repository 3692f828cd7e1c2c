#pragma once

#include <istream>

#include "app/command_channel.h"

namespace korvane {

// Body of the reader thread: queues every non-empty input line on channel.input_queue and
// returns once it has queued "quit". End of input, a read error and a last line without its
// newline all become "quit", so the program can always shut down.
void read_input(std::istream& input, CommandChannel& channel);

}  // namespace korvane
