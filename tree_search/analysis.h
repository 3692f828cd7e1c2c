#pragma once

// The searcher: everything one search of the game position needs.
//
// One Analysis exists per engine. It works on the engine's game position itself, making and
// taking back moves on it (no copy), and owns the evaluation, the move ordering tables, the
// principal variations, the root's four-man endgame tables and the status it publishes. The
// search runs on the search thread (run_search) or, for the benchmark, on the caller's thread
// (think).
//
// Sharing: the limits and the strength limit are written by the main thread only while
// no search runs, so they are plain fields. What the main thread reads or writes while the
// search runs is the SearchStatus, whose words are atomics. Nothing is allocated per node:
// lists, lines and stacks are sized when the object is built or the position is set.

#include <cstdint>
#include <memory>
#include <vector>

#include "board/chess_position.h"
#include "board/move_generation.h"
#include "evaluation/evaluation.h"
#include "evaluation/modern/modern_evaluation.h"
#include "tree_search/evaluation_cache.h"
#include "tree_search/modern_search.h"
#include "tree_search/move_ordering.h"
#include "tree_search/principal_variation.h"
#include "tree_search/root_endgame.h"
#include "tree_search/search_constants.h"
#include "tree_search/search_limits.h"
#include "tree_search/search_listener.h"
#include "tree_search/search_status.h"
#include "tree_search/shared_tables.h"
#include "tree_search/strength_limit.h"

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
    void reset_node_count() { status.set_node_count(0); }

    // What the search publishes, and the words that start and stop it.
    SearchStatus& search_status() { return status; }
    const SearchStatus& search_status() const { return status; }

    // The body of the search thread: marks the search running, thinks, marks it ended (both
    // recorded through the listener) and tells the listener it has finished.
    void run_search();
    // The whole search for one "go", on the calling thread.
    void think();

    int id() const { return identity; }

    // --- The search itself (search thread only; public for tests and the benchmark) ---
    int search(int depth, int alpha, int beta, bool pv);
    int null_search(int depth, int beta);
    int extension(int list_count, MoveEntry m, int depth);
    int quiescence(int alpha, int beta, int level);
    int root_search(int depth, int alpha, int beta);
    // The node search of the style this search runs in.
    int node_search(int depth, int alpha, int beta, bool pv);
    void insert_line(const PrincipalVariation& line) { status.results.insert_line(line); }
    void choose_weaker_line(int margin);
    // Counts a node and applies the node and hard time limits.
    void count_node();

    const PrincipalVariation& principal_variation(int at_ply) const { return pv_lines[at_ply]; }
    ChessPosition& position() { return board; }
    Evaluation& evaluation() { return eval; }
    MoveOrdering& ordering() { return move_ordering; }
    const RootEndgameTables& endgame_tables() const { return root_tables; }

private:
    friend class ModernSearch;

    // Static evaluations are kept for plies -2 .. MaxSearchPly + 1 so that ply - 2 is valid.
    static constexpr int EvalStackBelow = 2;
    static constexpr int EvalStackSize = MaxSearchPly + 2 + EvalStackBelow;
    static constexpr int PvRecords = 256;

    ChessPosition& board;
    SharedTables& tables;
    TranspositionTable& transposition;
    TimeManager& time;
    SearchListener& listener;

    // The designed evaluation serves the Classic style, the Modern one its own style. The
    // cache holds the scores of one of them at a time, the one that last searched.
    Evaluation eval;
    modern::ModernEvaluation modern_eval;
    EvaluationCache eval_cache;
    bool cache_holds_modern = false;
    MoveOrdering move_ordering;
    MoveGenContext generator;
    MoveMap capture_map{};
    RootEndgameTables root_tables;

    SearchStatus status;
    std::unique_ptr<PrincipalVariation[]> pv_lines;
    std::int32_t static_evals[EvalStackSize] = {};
    std::int32_t reductions[MaxSearchPly + 2] = {};
    // The piece-square change of the move that led to each ply (every ply that has a move
    // list can be reached by a move).
    TermScore child_pst_delta[MoveOrdering::PlyListCount] = {};
    SearchLimits search_limits;
    StrengthLimit strength_limit;
    // Whether this search runs in the Modern style (chosen when it starts), and that style's
    // own search and tables.
    bool modern_style = false;
    ModernSearch modern;
    // Scratch for the root: the moves of further MultiPV lines, and the line being built.
    MoveList further_moves;
    PrincipalVariation further_line;

    int ply = 0;
    // Time limits apply only once an iteration has been completed, so that every search
    // that is not stopped from outside has a move to answer.
    bool time_checks_on = false;

    int identity;

    std::int32_t& static_eval(int p) { return static_evals[p + EvalStackBelow]; }
    // The static evaluation of the style this search runs in, in whole centipawns.
    int rounded_evaluation();
    // Makes or takes back a move of the search: the position, the piece-square sum, the
    // ply and the child's move list. `probes_table`: the child will read the transposition
    // table (it is searched above the leaves).
    void make_child(const MoveEntry& e, bool probes_table = false);
    void unmake_child();
    Move widen_table_move(CompactMove compact) const;

    // Main search pieces (search.cpp).
    void set_static_eval(bool in_check);
    int leaf_value(int alpha, int beta);
    bool may_try_null_move(int beta, bool pv, bool in_check) const;
    bool has_single_reply(int depth, int alpha);
    void record_root_best(const MoveEntry& e, int depth, int score);
    // The root's new best line: published to the status and the listener.
    void publish_root_best(const MoveEntry& e, int depth, int score);
    void set_root_line(const MoveEntry& e, int depth, int score);
    int reduction_for(const MoveEntry& e, int index, int depth, int ext, bool in_check, bool risky)
        const;
    int search_child(int index, int depth, int alpha, int beta, bool pv);

    // Quiescence pieces (quiescence.cpp).
    void generate_captures_into(PlyMoveList& list);

    // Root pieces (root_search.cpp).
    void prepare_search();
    bool deepening_goes_on() const;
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
