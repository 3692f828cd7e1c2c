#pragma once

// The engine driven in-process the way the main loop drives it: command lines go into the
// queue, process_commands runs with command_mutex held, and between passes the harness
// sleeps on command_signal as the main loop does, so that a search thread can record its
// end and wake it.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "protocol/engine.h"

namespace korvane::test {

class EngineHarness {
public:
    EngineHarness() : engine(std::make_unique<Engine>(queue, mutex, signal, output)) {}

    // Queues the lines and runs one pass; returns what the pass wrote.
    std::string run(const std::vector<std::string>& lines) {
        std::lock_guard lock(mutex);
        return pass(lines);
    }

    // Queues the lines and runs passes until the output written since then contains `text`
    // (the passes stop there) or the timeout passes; returns the output.
    std::string run_until(const std::vector<std::string>& lines,
                          const std::string& text,
                          std::chrono::seconds timeout = std::chrono::seconds(60)) {
        std::unique_lock lock(mutex);
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::string written = pass(lines);
        while (written.find(text) == std::string::npos) {
            if (signal.wait_until(lock, deadline) == std::cv_status::timeout) {
                written += pass({});
                if (written.find(text) == std::string::npos)
                    ADD_FAILURE() << "\"" << text << "\" not written in time: " << written;
                return written;
            }
            written += pass({});
        }
        return written;
    }

    Engine& operator*() { return *engine; }
    Engine* operator->() { return engine.get(); }

private:
    std::string pass(const std::vector<std::string>& lines) {
        for (const std::string& line : lines)
            queue.push_back(line);
        output.str("");
        engine->process_commands();
        EXPECT_TRUE(queue.empty());
        return output.str();
    }

    LineQueue queue;
    std::mutex mutex;
    std::condition_variable signal;
    std::ostringstream output;
    std::unique_ptr<Engine> engine;
};

// Number of times `text` occurs in `output`.
inline int count_of(const std::string& output, const std::string& text) {
    int count = 0;
    for (std::size_t at = output.find(text); at != std::string::npos;
         at = output.find(text, at + text.size()))
        ++count;
    return count;
}

}  // namespace korvane::test
