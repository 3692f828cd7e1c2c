#include <iostream>
#include <memory>
#include <thread>

#include "app/command_channel.h"
#include "app/input_reader.h"
#include "app/main_loop.h"
#include "protocol/engine.h"

int main() {
    using namespace korvane;

    // Only the main thread writes to standard output; the reader must not flush it behind
    // the main thread's back, as a tied cin would before every read.
    std::cin.tie(nullptr);

    CommandChannel channel;
    std::thread reader(read_input, std::ref(std::cin), std::ref(channel));
    // Built after the reader starts, as input may already arrive while the tables are built.
    auto engine = std::make_unique<Engine>(channel.command_queue, channel.command_mutex,
                                           channel.command_signal, std::cout);
    run_main_loop(channel, *engine, reader, std::cout);
    return 0;
}
