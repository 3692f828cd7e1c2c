#include "app/main_loop.h"

#include <string>
#include <utility>

#include "protocol/command_words.h"

namespace korvane {

namespace {

// Moves the waiting input lines to the command queue, letting the engine answer "uci" on
// the way. Returns true when "quit" was taken, which also ends the reader thread.
bool drain_input(CommandChannel& channel, std::thread& reader, std::ostream& output) {
    while (!channel.input_queue.empty()) {
        const std::string line = std::move(channel.input_queue.front());
        channel.input_queue.pop_front();
        if (first_word(line) == "quit") {
            // The reader queues nothing after "quit" and has already let go of the mutex.
            reader.join();
            channel.command_queue.push_back("quit");
            return true;
        }
        if (!line.empty() && !Engine::answer_at_once(line, output))
            channel.command_queue.push_back(line);
    }
    return false;
}

}  // namespace

void run_main_loop(CommandChannel& channel,
                   Engine& engine,
                   std::thread& reader,
                   std::ostream& output) {
    std::unique_lock lock(channel.command_mutex);
    for (;;) {
        const bool quit = drain_input(channel, reader, output);
        engine.process_commands();
        if (quit)
            return;
        // Woken by new input, by the search, or spuriously: every pass handles all three,
        // since process_commands also reports on the search when no command is waiting.
        channel.command_signal.wait(lock);
    }
}

}  // namespace korvane
