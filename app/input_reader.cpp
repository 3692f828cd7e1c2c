#include "app/input_reader.h"

#include <string>

#include "protocol/command_words.h"

namespace korvane {

namespace {

// The next line worth queuing: never empty, exactly "quit" when the input ends or says so.
std::string next_line(std::istream& input) {
    std::string line;
    do {
        std::getline(input, line);
        // getline sets eofbit on a last line without a newline: such a line may be cut
        // short, so it is not carried out.
        if (!input.good())
            return "quit";
    } while (line.empty());

    return first_word(line) == "quit" ? "quit" : line;
}

}  // namespace

void read_input(std::istream& input, CommandChannel& channel) {
    std::string line;
    while (line != "quit") {
        line = next_line(input);
        {
            std::lock_guard lock(channel.command_mutex);
            channel.input_queue.push_back(line);
        }
        channel.command_signal.notify_one();
    }
}

}  // namespace korvane
