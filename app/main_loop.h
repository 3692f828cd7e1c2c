#pragma once

#include <ostream>
#include <thread>

#include "app/command_channel.h"
#include "protocol/engine.h"

namespace korvane {

// The main thread's loop: moves input lines to the engine, lets it interpret them and
// report, and sleeps on command_signal in between. Returns after "quit" (or end of input)
// has been interpreted and the reader thread has been joined.
void run_main_loop(CommandChannel& channel,
                   Engine& engine,
                   std::thread& reader,
                   std::ostream& output);

}  // namespace korvane
