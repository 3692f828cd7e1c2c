// Arbitrary bytes as UCI input: split into lines and handed to Engine::process_commands
// one by one, as the main loop does, on the fuzzer's own thread. Whatever arrives, the
// engine must not crash, must keep a game position it can search, and every "bestmove" it
// prints must be a legal move of the position the search started from.
//
// One engine serves the whole run (building its tables for every input would be far too
// slow); each input starts by putting the options a line may have changed back to their
// defaults. Left out: "uci" and "quit", which the main loop handles; "bench", which runs
// for seconds; and the Hash and Threads options, whose largest values are beyond the
// fuzzer's memory limit (each search thread holds megabytes of histories and caches).

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "protocol/command_words.h"
#include "protocol/engine.h"
#include "tests/fuzz/fuzz_support.h"

namespace korvane::fuzz {
namespace {

using namespace std::chrono_literals;

// A search longer than this is told to stop, so "go infinite" ends too.
constexpr auto SearchAllowance = 50ms;
// Time a stopped search has to print its "bestmove" before the engine counts as hung.
constexpr auto StopAllowance = 10s;

constexpr const char* SessionStart[] = {
    "setoption name Debug value false",
    "setoption name OwnBook value false",
    "setoption name MultiPV value 1",
    "setoption name UCI_LimitStrength value false",
    "setoption name UCI_Chess960 value false",
    "setoption name Ponder value true",
    "position startpos",
};

bool names_memory_option(const std::string& line) {
    std::string upper = line;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return first_word(line) == "setoption"
           && (upper.find("HASH") != std::string::npos
               || upper.find("THREADS") != std::string::npos);
}

bool is_left_out(const std::string& line) {
    const std::string word = first_word(line);
    return line.empty() || word == "uci" || word == "bench" || names_memory_option(line);
}

class Session {
public:
    Session() : engine(commands, mutex, signal, output) {
        std::unique_lock lock(mutex);
        send(lock, "setoption name Hash value 6");
        send(lock, "position startpos");
        searches = probe_for_search(lock);
    }

    void run(const std::vector<std::string>& lines) {
        std::unique_lock lock(mutex);
        output.str("");
        for (const char* line : SessionStart)
            send(lock, line);
        for (const std::string& line : lines) {
            if (first_word(line) == "quit")
                break;
            if (!is_left_out(line))
                send(lock, line);
        }
    }

private:
    void send(std::unique_lock<std::mutex>& lock, const std::string& line) {
        const bool starts_search = searches && first_word(line) == "go";
        const std::optional<ChessPosition> root =
            starts_search ? std::optional<ChessPosition>(engine.game_position()) : std::nullopt;
        const std::size_t bestmoves_before = count_bestmoves();
        commands.push_back(line);
        engine.process_commands();
        if (root)
            await_bestmove(lock, line, bestmoves_before, *root);
        require_matches_fresh_position(engine.game_position(), "after \"" + line + "\"");
    }

    // Whether the engine answers "go" at all: an engine without a search yet is fuzzed on
    // the other commands.
    bool probe_for_search(std::unique_lock<std::mutex>& lock) {
        commands.push_back("go depth 1");
        engine.process_commands();
        const auto deadline = std::chrono::steady_clock::now() + StopAllowance;
        while (count_bestmoves() == 0 && std::chrono::steady_clock::now() < deadline) {
            signal.wait_for(lock, 5ms);
            engine.process_commands();
        }
        commands.push_back("stop");
        engine.process_commands();
        return count_bestmoves() > 0;
    }

    // The main loop's wait: wake on the engine's signal, let it report, and look for the
    // "bestmove" line.
    void await_bestmove(std::unique_lock<std::mutex>& lock,
                        const std::string& line,
                        std::size_t bestmoves_before,
                        const ChessPosition& root) {
        const auto start = std::chrono::steady_clock::now();
        bool stop_sent = false;
        while (count_bestmoves() == bestmoves_before) {
            const auto waited = std::chrono::steady_clock::now() - start;
            if (!stop_sent && waited > SearchAllowance) {
                commands.push_back("stop");
                stop_sent = true;
            }
            require(waited < SearchAllowance + StopAllowance,
                    "no bestmove after \"" + line + "\" and stop");
            signal.wait_for(lock, 5ms);
            engine.process_commands();
        }
        require_legal_bestmove(root, line);
    }

    std::size_t count_bestmoves() const {
        const std::string text = output.str();
        std::size_t count = 0;
        for (std::size_t at = text.find("bestmove"); at != std::string::npos;
             at = text.find("bestmove", at + 1))
            ++count;
        return count;
    }

    // The last "bestmove" names a legal move of the root, and its ponder move a legal reply.
    void require_legal_bestmove(const ChessPosition& root, const std::string& line) {
        const std::string text = output.str();
        std::istringstream words(text.substr(text.rfind("bestmove")));
        std::string word, best, ponder_word, ponder;
        words >> word >> best >> ponder_word >> ponder;
        ChessPosition position(root);
        const Move move = legal_move_from_text(position, best);
        const std::string context = root.to_fen() + " \"" + line + "\": bestmove " + best;
        if (move.is_null()) {
            require(legal_moves(position).empty(), context + " is not a legal move");
            return;
        }
        if (ponder_word != "ponder")
            return;
        make_move(position, move);
        require(!legal_move_from_text(position, ponder).is_null(),
                context + " ponder " + ponder + " is not a legal reply");
    }

    LineQueue commands;
    std::mutex mutex;
    std::condition_variable signal;
    std::ostringstream output;
    Engine engine;
    bool searches = false;  // whether this engine answers "go" at all
};

std::vector<std::string> split_lines(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += char(data[i]);
        }
    }
    // The engine's reader drops a last line without its newline; here it is kept, so that
    // no part of an input is wasted on the interpreter.
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

}  // namespace
}  // namespace korvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Never destroyed: the engine lives as long as the fuzzing process.
    static korvane::fuzz::Session* session = new korvane::fuzz::Session();
    session->run(korvane::fuzz::split_lines(data, size));
    return 0;
}
