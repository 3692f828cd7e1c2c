#pragma once

// "go", "stop", "ponderhit" and "quit": the limits of the next search, answers from the
// book, and the search thread's start and end. Works on the main thread with command_mutex
// held, like the rest of the engine; the search thread it starts records its own end.

#include <istream>
#include <string>
#include <thread>
#include <vector>

#include "board/chess_position.h"
#include "book/book.h"
#include "protocol/go_request.h"
#include "protocol/search_reporter.h"
#include "protocol/uci_output.h"
#include "protocol/uci_settings.h"
#include "tree_search/analysis.h"
#include "tree_search/shared_tables.h"

namespace korvane {

class SearchControl {
public:
    SearchControl(ChessPosition& position,
                  Analysis& analysis,
                  SharedTables& tables,
                  Book& book,
                  const UciSettings& settings,
                  UciOutput& output,
                  SearchReporter& reporter);
    // Stops a search that is still running and waits for its thread. command_mutex must not
    // be held: the search thread needs it to record its end.
    ~SearchControl();
    SearchControl(const SearchControl&) = delete;
    SearchControl& operator=(const SearchControl&) = delete;

    void go(std::istream& words);
    void stop();
    void ponderhit();
    void quit();

    // A search counts as running from the moment it is started, before its thread runs,
    // until its thread has recorded its end.
    bool is_search_running() const;
    // A stop has been asked of the running search ("stop" or "quit").
    bool is_stop_requested() const { return stop_requested; }

    // A new position starts without the limits of an earlier "go".
    void reset_search_limits();
    // What a "go" without words searches with: no depth or node limit, no clock; the search
    // is given these limits.
    void reset_go_limits();
    // A held book move belongs to the position it was found for.
    void drop_held_book_move() { held_book_move.clear(); }

private:
    bool answer_from_book(const GoRequest& request);
    void apply_go_request(const GoRequest& request);
    void set_search_moves(const std::vector<std::string>& texts);
    int count_root_moves();
    void release_held_book_move();
    void start_search();
    void stop_search();

    ChessPosition& position;
    Analysis& analysis;
    SharedTables& tables;
    Book& book;
    const UciSettings& settings;
    UciOutput& output;
    SearchReporter& reporter;
    // The limits of the next "go", handed to the search when it starts.
    SearchLimits search_limits;
    std::thread search_thread;
    bool stop_requested = false;
    // A book move found for "go ponder" or "go infinite": printed on "ponderhit" or "stop".
    std::string held_book_move;
};

}  // namespace korvane
