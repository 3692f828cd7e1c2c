#pragma once

// The engine object: one per process, built once at start-up and never copied. It owns the
// tables, the game position and everything a search needs, and interprets the UCI command
// lines the main loop hands it. It is large (the tables are built inline), so it is best
// kept on the heap. All of its work runs on the main thread with command_mutex
// held; it writes every protocol answer to its output stream.

#include <condition_variable>
#include <deque>
#include <istream>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

#include "board/chess_position.h"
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

// Option names are the only protocol words compared without regard to case.
bool same_option_name(std::string_view a, std::string_view b);

class Engine {
public:
    Engine(LineQueue& command_queue,
           std::mutex& command_mutex,
           std::condition_variable& command_signal,
           std::ostream& output);
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Interprets every line of the command queue in order, then reports on the search.
    // Called by the main thread with command_mutex held.
    void process_commands();

    // The position the next search starts from.
    const ChessPosition& game_position() const { return position; }

private:
    using Handler = void (Engine::*)(std::istream& words);
    struct Command {
        std::string_view word;
        bool refused_while_searching;
        Handler handler;
    };
    // Tested in order; the first command whose word matches handles the line.
    static const Command commands[];

    void interpret_current_line();
    bool search_is_running() const;

    void new_game(std::istream& words);
    void set_up_position(std::istream& words);
    void answer_isready(std::istream& words);

    bool set_position_from_fen(const std::string& fen);
    void make_listed_moves(std::istream& words);
    void fall_back_to_bare_kings();
    void prepare_for_search();
    void reset_search_limits();

    LineQueue& command_queue;
    SharedTables tables;
    std::mutex& command_mutex;
    std::condition_variable& command_signal;
    ChessPosition position;
    std::string current_line;
    std::ostream& output;
};

}  // namespace korvane
