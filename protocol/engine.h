#pragma once

// The engine object: one per process, built once at start-up and never copied. It owns the
// tables, the game position, the search and everything around it, and interprets the UCI
// command lines the main loop hands it. It is large (the tables are built inline), so it is
// best kept on the heap.
//
// Its parts, each in its own file:
//   engine.cpp           the interpreter: which command runs when, and the position commands
//   options.cpp          the option table, "setoption" and "debug"
//   bench.cpp            "bench"
//   SearchControl        "go", "stop", "ponderhit", "quit", book answers, the search thread
//   SearchReporter       "info" lines, "info hashfull" and "bestmove" of a search
//   UciOutput            every line written, and the debug log
//
// All of its work runs on the main thread with command_mutex held; it writes every protocol
// answer through its UciOutput, so output lines never interleave. The search runs on a thread
// of its own and never prints: it records its start and end in the search state (under
// command_mutex) and wakes the main thread, which reports at the end of every pass.
//
// Commands that need the search to have ended wait for it instead of running beside it:
// "position" and "go" once the search has been told to stop (a GUI may send them right
// after "stop"), and "ucinewgame", "eval", "bench", "variation" and "setoption" always
// (they change or use the tables the search works with). Such a line waits in the engine,
// not in the main loop, so that the search thread can take command_mutex and end; once it
// has ended and its "bestmove" is printed the waiting lines are carried out in order.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <istream>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

#include "board/chess_position.h"
#include "book/book.h"
#include "protocol/main_thread_listener.h"
#include "protocol/search_control.h"
#include "protocol/search_reporter.h"
#include "protocol/uci_option.h"
#include "protocol/uci_output.h"
#include "protocol/uci_settings.h"
#include "tree_search/analysis.h"
#include "tree_search/shared_tables.h"

namespace korvane {

// Lines of text waiting to be handled, oldest first.
using LineQueue = std::deque<std::string>;

// The test position of "position testpos".
inline constexpr const char* TestPositionFen =
    "b4bN1/4p1p1/1Q1p2K1/q1np4/3p1Rnk/6pr/4Rppr/3N4 w - - 0 1";

// Carried out after a "position fen" whose FEN was refused, so that the engine never holds
// a position it cannot search: bare kings, White to move.
inline constexpr const char* FallbackPositionCommand =
    "position fen k7/8/8/8/8/8/8/K7 w - - 0 1 moves";

class Engine {
public:
    Engine(LineQueue& command_queue,
           std::mutex& command_mutex,
           std::condition_variable& command_signal,
           std::ostream& output);
    // Stops a search that is still running and waits for its thread (SearchControl's
    // destructor). command_mutex must not be held: the search thread needs it to record its
    // end.
    ~Engine() = default;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Carries out the lines that waited for the search to end (once it has), interprets
    // every line of the command queue in order, then reports on the search. Called by the
    // main thread with command_mutex held.
    void process_commands();

    // The position the next search starts from. Not to be read while a search runs.
    const ChessPosition& game_position() const { return position; }
    const Analysis& search() const { return analysis; }
    const SharedTables& shared_tables() const { return tables; }
    int instance() const { return output.instance(); }
    bool is_debug_enabled() const { return output.is_debug_enabled(); }
    bool is_own_book_enabled() const { return settings.own_book; }
    bool is_chess960() const { return settings.chess960; }
    bool is_wdl_shown() const { return settings.show_wdl; }
    SearchStyle search_style() const { return settings.search_style; }
    // Lines that wait for the search to end.
    const LineQueue& waiting() const { return waiting_lines; }

    // Answers "uci" (identification, the options and "uciok") and returns true; any other
    // line gives false and is left to process_commands. The main loop calls this as it
    // takes each line from the input, before the line would join the command queue, so that
    // "uci" is answered at once, even while a search runs or other lines wait.
    static bool answer_at_once(const std::string& line, std::ostream& stream);

private:
    using Handler = void (Engine::*)(std::istream& words);
    // What a command may do while a search runs.
    enum class Guard : std::uint8_t {
        any_time,      // carried out at once
        after_search,  // waits until the search has ended
        refused,       // ignored, unless the search was told to stop: then it waits
    };
    struct Command {
        std::string_view word;
        Guard guard;
        Handler handler;
    };
    // Tested in order; the first command whose word matches handles the line.
    static const Command commands[];
    // Every option: what "uci" announces, what "setoption" accepts and how it is applied.
    static const UciOption options[];
    // The "option" lines of the answer to "uci", one for every option in the table.
    static void write_option_lines(std::ostream& stream);

    // --- Interpreter (engine.cpp) ---
    void interpret(const std::string& line);
    static const Command* find_command(std::string_view word);
    bool must_wait(const Command& command) const;
    bool is_refused(const Command& command) const;
    void carry_out_waiting_lines();
    void log_command_line(const std::string& line);

    void new_game(std::istream& words);
    void set_up_position(std::istream& words);
    void record_variation(std::istream& words);
    void answer_isready(std::istream& words);
    void print_evaluation(std::istream& words);
    // Handed to the search control.
    void go(std::istream& words);
    void stop(std::istream& words);
    void ponderhit(std::istream& words);
    void quit(std::istream& words);

    bool set_position_from_fen(const std::string& fen);
    void make_listed_moves(std::istream& words);
    void fall_back_to_bare_kings();
    void prepare_for_search();

    // --- Options and debug (options.cpp) ---
    void set_option(std::istream& words);
    void switch_debug(std::istream& words);
    void set_debug(bool on);
    void set_hash(const OptionValue& value);
    void set_threads(const OptionValue& value);
    void set_own_book(const OptionValue& value);
    void set_own_book_path(const OptionValue& value);
    void set_limit_strength(const OptionValue& value);
    void set_elo(const OptionValue& value);
    void set_chess960(const OptionValue& value);
    void set_show_wdl(const OptionValue& value);
    void set_multipv(const OptionValue& value);
    void set_search_style(const OptionValue& value);
    void set_move_overhead(const OptionValue& value);
    void set_nodes_time(const OptionValue& value);
    void set_debug_option(const OptionValue& value);

    // --- Benchmark (bench.cpp) ---
    void run_bench(std::istream& words);
    void prepare_bench_position(const char* fen);

    LineQueue& command_queue;
    SharedTables tables;
    UciOutput output;
    MainThreadListener search_listener;
    ChessPosition position;
    Analysis analysis;
    Book book;
    UciSettings settings;
    // Lines that wait for the search to end, already written to the debug log.
    LineQueue waiting_lines;
    SearchReporter reporter;
    // Declared last, so that it is destroyed first: its destructor ends the search thread,
    // which uses everything above.
    SearchControl control;
};

}  // namespace korvane
