#pragma once

// Runs the built engine as a child process and talks to it over pipes, the way a GUI does.
// Every wait has a deadline, so a hung engine fails a test instead of hanging the suite.
// KORVANE_E2E_LAUNCHER (for example "valgrind -q --error-exitcode=1") is put in front of
// the engine's command line, so the same sessions run under a checker.

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace korvane::e2e {

// The built engine's command line, after the launcher prefix if one is set.
std::vector<std::string> korvane_command();
// Debian's stockfish (/usr/games/stockfish, else on PATH), as an oracle; nothing if absent.
std::optional<std::string> find_stockfish();

class EngineProcess {
public:
    // Starts command[0] with the further words as arguments, in `working_directory` when
    // one is given (the engine writes its log files there).
    explicit EngineProcess(const std::vector<std::string>& command = korvane_command(),
                           const std::string& working_directory = "");
    ~EngineProcess();  // kills the engine if it is still running
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    // Writes text as given: no newline is added. False once the engine stopped reading.
    bool send(const std::string& text);
    // Closes the engine's standard input: end of input.
    void close_input();

    // The next output line (without its newline), or nothing when the engine closed its
    // output or the deadline passed first.
    std::optional<std::string> read_line(std::chrono::milliseconds timeout);
    // Every line up to and including the first that starts with `prefix`; fails the test
    // when the deadline passes or the output ends first.
    std::vector<std::string> read_through(const std::string& prefix,
                                          std::chrono::milliseconds timeout);
    // Every line until the engine closes its output; fails the test on a timeout.
    std::vector<std::string> read_until_end(std::chrono::milliseconds timeout);
    // The engine's exit status, or nothing if it has not ended within the timeout or was
    // ended by a signal.
    std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);

private:
    bool fill_buffer(std::chrono::steady_clock::time_point deadline);

    pid_t pid = -1;
    int to_engine = -1;
    int from_engine = -1;
    std::string pending;  // output read but not yet returned as lines
    bool output_closed = false;
};

// Deadline for anything the engine should answer at once, generous enough for a checker.
std::chrono::milliseconds answer_timeout();

}  // namespace korvane::e2e
