/*
 * Builds the root driver, prepares it for a search and wraps the search in its start and end
 * marks. A caller sets the position first and the limits second, because the limits are checked
 * against the moves of the current board; run_search then does the thinking. Clearing what was
 * learnt reaches the shared table, the main thread and the helpers alike.
 */
#include "tree_search/analysis.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace korvane {

namespace {

std::atomic<int> analyses_built{0};

}  // namespace

Analysis::Analysis(ChessPosition& game_position, SharedTables& shared, SearchListener& heard_by)
    : board(game_position),
      transposition(shared.transposition),
      time(shared.time),
      listener(heard_by),
      main_thread(game_position, shared, search_limits, status, heard_by),
      helpers(shared),
      root_tables(*game_position.attacks, shared.transposition, shared.time),
      generator(game_position),
      identity(++analyses_built) {
    status.helpers = &helpers;
    transposition.clear();
}

// The calling thread counts as one: 4 asks for three helpers, and 0 or less for none.
int Analysis::set_thread_count(int threads) { return 1 + helpers.resize(std::max(threads, 1) - 1); }

void Analysis::set_limits(SearchLimits limits) {
    std::vector<Move> root_moves;
    MoveList legal;
    generate_legal_moves(generator, board, legal);
    // Keeps the order of the request. A move without a legal match is simply skipped.
    for (const Move m : limits.search_moves) {
        for (const MoveEntry& e : legal) {
            if (e.move == m) {
                root_moves.push_back(e.move);
                break;
            }
        }
    }
    limits.search_moves = std::move(root_moves);
    search_limits = std::move(limits);
}

void Analysis::set_position(const ChessPosition& p) {
    if (status.search_state() == SearchState::searching)
        throw std::logic_error("Analysis::set_position()  error id=" + std::to_string(identity));
    if (&p != &board)
        board = p;
    // Reserved after the copy, on top of the current history, so that the search can add to both
    // lists without moving them.
    board.states.reserve(board.states.size() + SearchLineRoom);
    board.key_history.reserve(board.key_history.size() + 2 * SearchLineRoom);
    status.reset_to_idle();
    worker().set_position();
    time.set_white_to_move(board.side_to_move() == white);
}

void Analysis::clear_learned() {
    transposition.make_resident();
    transposition.clear();
    main_thread.clear_learned();
    helpers.clear_learned();
}

void Analysis::run_search() {
    listener.record_state([this] { status.mark_running(); });
    think(true);
    // Recorded before the listener hears that the search has finished.
    listener.record_state([this] { status.mark_ended(time.is_infinite() || time.is_pondering()); });
    listener.search_finished();
}

}  // namespace korvane
