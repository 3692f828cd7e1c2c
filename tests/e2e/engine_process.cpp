/*
 * Runs an engine as a child process and talks to it over two pipes, one for its input and one for
 * its output. Output passes through fill_buffer() into `pending`, from which read_line() cuts
 * whole lines; the longer reads are built on read_line() and share one deadline across all their
 * lines. `output_closed` tells an ended stream from a timeout, and `pid` is positive only while
 * the child has not been reaped. The helpers find the programs to run and the time allowed for an
 * answer.
 */
#include "tests/e2e/engine_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace korvane::e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Only async-signal-safe calls between fork and exec: argv is built before the fork.
[[noreturn]] void exec_engine(char* const* argv,
                              const char* working_directory,
                              int stdin_fd,
                              int stdout_fd) {
    // dup2 gives copies without the close-on-exec flag, so standard input and output survive the
    // exec while the original pipe ends close.
    dup2(stdin_fd, STDIN_FILENO);
    dup2(stdout_fd, STDOUT_FILENO);
    // _exit skips exit handlers and buffer flushing, which would otherwise repeat the parent's
    // work in the child. The codes 126 and 127 separate a bad directory from a failed exec.
    if (working_directory != nullptr && chdir(working_directory) != 0)
        _exit(126);
    execvp(argv[0], argv);
    _exit(127);
}

// Clamped at 0 because poll() takes a negative timeout as waiting forever.
int milliseconds_until(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

bool is_executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

}  // namespace

std::vector<std::string> korvane_command() {
    std::vector<std::string> words;
    // The launcher is split at whitespace with no quoting, and its words precede the engine's
    // path, so the engine runs as the launcher's argument.
    if (const char* launcher = std::getenv("KORVANE_E2E_LAUNCHER")) {
        std::istringstream stream(launcher);
        for (std::string word; stream >> word;)
            words.push_back(word);
    }
    words.push_back(KORVANE_BINARY_DIR "/korvane");
    return words;
}

std::optional<std::string> find_stockfish() {
    if (is_executable("/usr/games/stockfish"))
        return "/usr/games/stockfish";
    const char* path = std::getenv("PATH");
    std::istringstream directories(path ? path : "");
    for (std::string directory; std::getline(directories, directory, ':');) {
        const std::string candidate = directory + "/stockfish";
        if (!directory.empty() && is_executable(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::chrono::milliseconds answer_timeout() {
    const char* seconds = std::getenv("KORVANE_E2E_TIMEOUT_S");
    return std::chrono::seconds(seconds ? std::atoi(seconds) : 10);
}

EngineProcess::EngineProcess(const std::vector<std::string>& command,
                             const std::string& working_directory) {
    // A write to an engine that has already quit must fail, not kill the test.
    std::signal(SIGPIPE, SIG_IGN);
    // The pointers borrow the strings of `command`, which outlives the fork; execvp needs the
    // closing null.
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    int input_pipe[2];
    int output_pipe[2];
    // Without close-on-exec, an engine started later would inherit this one's pipe ends, and
    // closing the input here would no longer give this engine an end of input.
    if (pipe2(input_pipe, O_CLOEXEC) != 0 || pipe2(output_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("EngineProcess: pipe failed");
    pid = fork();
    if (pid < 0)
        throw std::runtime_error("EngineProcess: fork failed");
    if (pid == 0)
        exec_engine(argv.data(), working_directory.empty() ? nullptr : working_directory.c_str(),
                    input_pipe[0], output_pipe[1]);
    // The parent must drop the child's ends: while it held the output's write end, reading would
    // never reach the end of the stream.
    close(input_pipe[0]);
    close(output_pipe[1]);
    to_engine = input_pipe[1];
    from_engine = output_pipe[0];
}

EngineProcess::~EngineProcess() {
    close_input();
    if (from_engine >= 0)
        close(from_engine);
    // End of input makes the engine leave; one that does not is killed.
    if (pid > 0)
        wait_for_exit(std::chrono::seconds(1));
    // wait_for_exit() sets `pid` to -1 once the child is reaped, so this runs only if it is still
    // alive. The last waitpid keeps it from staying a zombie.
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

// A pipe may take only part of the text, so writing goes on from where it stopped. False means the
// write failed, for instance because the engine has gone.
bool EngineProcess::send(const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = write(to_engine, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += std::size_t(n);
    }
    return true;
}

void EngineProcess::close_input() {
    if (to_engine >= 0)
        close(to_engine);
    // Makes a second call harmless; the old number could by then belong to another descriptor.
    to_engine = -1;
}

// True means "look again", not that data came: an interrupted poll also returns true. False means
// timeout, error or end of output, and only a read that yields nothing sets `output_closed`.
bool EngineProcess::fill_buffer(Clock::time_point deadline) {
    pollfd request{from_engine, POLLIN, 0};
    const int ready = poll(&request, 1, milliseconds_until(deadline));
    if (ready < 0 && errno == EINTR)
        return true;
    if (ready <= 0)
        return false;
    char buffer[4096];
    const ssize_t n = read(from_engine, buffer, sizeof buffer);
    if (n <= 0) {
        output_closed = true;
        return false;
    }
    pending.append(buffer, std::size_t(n));
    return true;
}

std::optional<std::string> EngineProcess::read_line(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // The buffer is searched before any waiting, so a line already received is returned even
        // with a timeout of 0. Text after the newline stays for the next call.
        const std::size_t end = pending.find('\n');
        if (end != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return line;
        }
        if (output_closed || !fill_buffer(deadline))
            return std::nullopt;
    }
}

std::vector<std::string> EngineProcess::read_through(const std::string& prefix,
                                                     std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    std::vector<std::string> lines;
    while (const auto line = read_line(std::chrono::milliseconds(milliseconds_until(deadline)))) {
        lines.push_back(*line);
        if (line->rfind(prefix, 0) == 0)
            return lines;
    }
    ADD_FAILURE() << "no line starting with \"" << prefix << "\" in time; got "
                  << testing::PrintToString(lines);
    return lines;
}

std::vector<std::string> EngineProcess::read_until_end(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    std::vector<std::string> lines;
    while (const auto line = read_line(std::chrono::milliseconds(milliseconds_until(deadline))))
        lines.push_back(*line);
    // read_line() returns nothing both on timeout and at the end of output, so the flag must tell
    // which it was. An unfinished last line is left in `pending`.
    EXPECT_TRUE(output_closed) << "the engine did not close its output in time";
    EXPECT_EQ(pending, "") << "output ends without a newline";
    return lines;
}

// Polls every 5 ms, at least once even with a timeout of 0. No value means there was no child, it
// was ended by a signal, or it is still running.
std::optional<int> EngineProcess::wait_for_exit(std::chrono::milliseconds timeout) {
    if (pid <= 0)
        return std::nullopt;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            pid = -1;
            return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
        }
        if (Clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace korvane::e2e
