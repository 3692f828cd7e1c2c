#pragma once

// The root driver: everything one search of the game position shares.
//
// One Analysis exists per engine. It owns the limits, the strength limit, the status it
// publishes, the root's four-man endgame tables and what its search thread owns (the worker
// with both styles' node searches), and refers to the shared tables (the transposition
// table, the clock). It
// deepens, keeps the MultiPV lines and answers from the endgame tables for either style; the
// style chosen for a search brings its node search and the rules by which the root treats it
// differently (StylePolicy). The search runs on the search thread (run_search) or, for the
// benchmark, on the caller's thread (think). A Modern search on the search thread may have
// helper threads search the same root beside it (HelperThreads); this thread keeps the
// clock, the reports and the MultiPV lines, and takes the move of a helper that got
// further.
//
// Sharing: the limits and the strength limit are written by the main thread only while
// no search runs, so they are plain fields. What the main thread reads or writes while the
// search runs is the SearchStatus, whose words are atomics.

#include <vector>

#include "board/chess_position.h"
#include "board/move_generation.h"
#include "evaluation/evaluation.h"
#include "tree_search/helper_threads.h"
#include "tree_search/node_search.h"
#include "tree_search/principal_variation.h"
#include "tree_search/root_endgame.h"
#include "tree_search/search_limits.h"
#include "tree_search/search_listener.h"
#include "tree_search/search_status.h"
#include "tree_search/search_worker.h"
#include "tree_search/shared_tables.h"
#include "tree_search/strength_limit.h"
#include "tree_search/thread_search.h"

namespace korvane {

class Analysis {
public:
    // The listener hears the search's start, end and news; it must outlive the Analysis.
    Analysis(ChessPosition& game_position, SharedTables& shared, SearchListener& listener);
    Analysis(const Analysis&) = delete;
    Analysis& operator=(const Analysis&) = delete;

    // The limits of the next search (front end, between searches, after set_position).
    // Search moves that are not legal in the position are dropped; when none is left the
    // search considers every move.
    void set_limits(SearchLimits limits);
    const SearchLimits& limits() const { return search_limits; }

    // The strength limit of the next search (front end, between searches).
    void set_strength(StrengthLimit limit) { strength_limit = limit; }
    const StrengthLimit& strength() const { return strength_limit; }

    void set_multipv(int lines) { status.results.set_multipv(lines); }
    int multipv() const { return status.results.multipv(); }

    // --- Front end operations ---
    // Prepares a search of `p`, copying it first when it is another object than the game
    // position. Throws std::logic_error while a search is running.
    void set_position(const ChessPosition& p);
    // Forgets what earlier searches learnt ("ucinewgame", "bench", "variation"): the
    // transposition table, killers, histories and the evaluation's caches. A table not yet
    // resident in memory is made so.
    void clear_learned();
    void reset_node_count() { worker().reset_node_count(); }

    // What the search publishes, and the words that start and stop it.
    SearchStatus& search_status() { return status; }
    const SearchStatus& search_status() const { return status; }

    // The number of threads a Modern "go" searches with, the calling one included (front
    // end, between searches). Returns how many it has: fewer when the system would not start
    // them all.
    int set_thread_count(int threads);
    int thread_count() const { return 1 + helpers.size(); }

    // The body of the search thread: marks the search running, thinks with the helper
    // threads, marks it ended (both recorded through the listener) and tells the listener it
    // has finished.
    void run_search();
    // The whole search for one "go", on the calling thread. Only a Modern search that is
    // not strength-limited takes `with_helpers`; the benchmark and the self-play games search
    // with one thread.
    void think(bool with_helpers = false);

    int id() const { return identity; }

    // --- The root (search thread only; public for tests and the benchmark) ---
    int root_search(int depth, int alpha, int beta);
    void insert_line(const PrincipalVariation& line) { status.results.insert_line(line); }
    void choose_weaker_line(int margin);

    const PrincipalVariation& principal_variation(int at_ply) const {
        return main_thread.worker.pv_line(at_ply);
    }
    ChessPosition& position() { return board; }
    Evaluation& evaluation() { return worker().evaluation(); }
    SearchWorker& search_worker() { return worker(); }
    ClassicSearch& classic() { return main_thread.classic; }
    const RootEndgameTables& endgame_tables() const { return root_tables; }

private:
    ChessPosition& board;
    TranspositionTable& transposition;
    TimeManager& time;
    SearchListener& listener;

    SearchStatus status;
    SearchLimits search_limits;
    StrengthLimit strength_limit;
    // The worker refers to the status and the limits, so it is built after them.
    ThreadSearch main_thread;
    HelperThreads helpers;
    // This search has asked the endgame tables already, before the helpers woke: they must
    // not be built while other threads use the transposition table they borrow.
    bool endgame_tried = false;
    // The style of the search running or last run, chosen when it starts.
    NodeSearch* style = &main_thread.classic;
    RootEndgameTables root_tables;
    MoveGenContext generator;
    // Scratch for the root: the moves of further MultiPV lines, and the line being built.
    MoveList further_moves;
    PrincipalVariation further_line;

    int identity;

    SearchWorker& worker() { return main_thread.worker; }

    // Root pieces (root_search.cpp).
    void prepare_search();
    void deepen();
    void adopt_helper_result();
    NodeSearch& chosen_style();
    bool deepening_goes_on() const;
    // Whether the style's share of the clock is spent, so that no iteration should start.
    bool iteration_share_spent() const;
    void take_best_line();
    void finish_iteration_count();
    bool answer_from_endgame_table();
    void search_further_lines(int depth);
    static void remove_move(MoveList& list, Move m);
    void wait_for_strength_limit();
    void report_unfinished_answer();
    MoveEntry first_legal_move();
};

}  // namespace korvane
