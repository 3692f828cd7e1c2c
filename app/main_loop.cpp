#include "app/main_loop.h"

#include <sstream>
#include <string>
#include <utility>

namespace korvane {

namespace {

constexpr const char* IdentificationLines[] = {
    "id name Korvane 0.41.2",
    "id author Ostrik Velander",
};

std::string first_word(const std::string& line) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    return word;
}

// Moves the waiting input lines to the command queue, answering "uci" on the way.
// Returns true when "quit" was taken, which also ends the reader thread.
bool drain_input(CommandChannel& channel, std::thread& reader, std::ostream& output) {
    while (!channel.input_queue.empty()) {
        const std::string line = std::move(channel.input_queue.front());
        channel.input_queue.pop_front();
        const std::string word = first_word(line);
        if (word == "uci") {
            write_identification(output);
        } else if (word == "quit") {
            // The reader queues nothing after "quit" and has already let go of the mutex.
            reader.join();
            channel.command_queue.push_back("quit");
            return true;
        } else if (!line.empty()) {
            channel.command_queue.push_back(line);
        }
    }
    return false;
}

}  // namespace

void write_identification(std::ostream& output) {
    for (const char* line : IdentificationLines)
        output << line << std::endl;
    Engine::write_option_lines(output);
    output << "uciok" << std::endl;
}

void run_main_loop(CommandChannel& channel, Engine& engine, std::thread& reader,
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
