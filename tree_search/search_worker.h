#pragma once

// What one thread needs to search: the position it makes and takes back moves on, its ply,
// its node count, the evaluations with their caches, the move lists and the principal
// variations. Both search styles work through a worker; the root driver (Analysis) owns it
// and everything the worker only refers to: the limits, the clock, the status it publishes
// and the shared tables.
//
// The worker is built on a position it does not own. The root driver's worker searches the
// game position itself (no copy); a helper thread's worker is built on a copy of it, with
// lists, lines and evaluations of its own. Nothing is allocated per node: lists, lines and
// stacks are sized when the worker is built.

#include <cstdint>
#include <memory>

#include "board/chess_position.h"
#include "board/move_generation.h"
#include "evaluation/evaluation.h"
#include "evaluation/modern/modern_evaluation.h"
#include "network/accumulator.h"
#include "tree_search/evaluation_cache.h"
#include "tree_search/move_list.h"
#include "tree_search/node_search.h"
#include "tree_search/principal_variation.h"
#include "tree_search/search_constants.h"
#include "tree_search/search_limits.h"
#include "tree_search/search_listener.h"
#include "tree_search/search_status.h"
#include "tree_search/shared_tables.h"

namespace korvane {

class SearchWorker {
public:
    // The limits and the status are the driver's; the worker reads the one and writes the
    // other's figures. All four must outlive the worker.
    SearchWorker(ChessPosition& position,
                 SharedTables& shared,
                 const SearchLimits& limits,
                 SearchStatus& status,
                 SearchListener& listener);
    SearchWorker(const SearchWorker&) = delete;
    SearchWorker& operator=(const SearchWorker&) = delete;

    // --- Between searches (the driver) ---
    // A new position to search: the evaluations forget the old one.
    void set_position() {
        eval.reset_position();
        accumulator_ready[0] = false;
    }
    // A search in the style with `rules` starts: the count, the lists and the root line are
    // cleared, and the evaluation is the style's.
    void begin_search(const StylePolicy& rules);
    // A new game: the evaluations' caches are emptied.
    void clear_learned();
    void reset_node_count();
    // From the first completed iteration on, the clock may stop the search: it then has a
    // searched move to answer.
    void enable_time_checks() { time_checks_on = true; }
    // The next node searched is the root.
    void return_to_root() { current_ply = 0; }

    // --- What the nodes use ---
    ChessPosition& position() { return board; }
    const ChessPosition& position() const { return board; }
    int ply() const { return current_ply; }
    const SearchLimits& limits() const { return search_limits; }
    TranspositionTable& table() { return transposition; }
    PlyMoveList& ply_list(int ply) { return lists.at(ply); }
    PlyLists& move_lists() { return lists; }
    PrincipalVariation& pv_line(int ply) { return pv_lines[ply]; }
    const PrincipalVariation& pv_line(int ply) const { return pv_lines[ply]; }
    Evaluation& evaluation() { return eval; }

    // Counts a node and applies the node and hard time limits.
    void count_node();
    bool is_stopped() const { return status.is_stopped(); }
    void reach_ply(int ply) { status.reach_ply(ply); }
    int iteration_depth() const { return status.iteration_depth(); }
    // The search counter that dates the table entries this search writes.
    std::uint8_t date() const { return status.date(); }
    // The move the root answers should the search stop before it found a better one.
    void keep_root_move(const MoveEntry& e) { status.set_root_best_move(e); }
    // The root's new best line: published to the status and the listener; past the style's
    // share of the budget it also ends the search.
    void publish_root_best(const MoveEntry& e, int depth, int score);

    // The static evaluation of the style this search runs in, in whole centipawns.
    int evaluate();
    // Makes or takes back a move of the search: the position, the piece-square sum, the
    // ply and the child's move list. `probes_table`: the child will read the transposition
    // table (it is searched above the leaves).
    void make_child(const MoveEntry& e, bool probes_table = false);
    void unmake_child();
    // The table's 16-bit move as a legal move of this position, or the null move when it is
    // none: an entry of another position that shares the key, or one torn by two threads.
    Move widen_table_move(CompactMove compact);

    // The network's accumulator of the current ply, brought up to date; only while a search
    // that evaluates with the network runs (from begin_search on).
    const network::Accumulator& current_accumulator();

private:
    int network_evaluation();

    static constexpr int PvRecords = 256;

    ChessPosition& board;
    TranspositionTable& transposition;
    TimeManager& time;
    const SearchLimits& search_limits;
    SearchStatus& status;
    SearchListener& listener;

    // The designed evaluation serves the Classic style; the Modern style plays by the network
    // (or by its fitted evaluation, as its policy says), and the fitted one scores the
    // endings it recognises. The cache holds the scores of one kind at a time, the one that
    // last searched.
    Evaluation eval;
    modern::ModernEvaluation modern_eval;
    EvaluationCache eval_cache;
    EvaluationKind evaluation_kind = EvaluationKind::designed;
    EvaluationKind cached_kind = EvaluationKind::designed;
    // The network's accumulator of each ply of the line, kept only when the network
    // evaluates. Making a move records its input change; the accumulator is brought up to
    // date only when the ply is evaluated, from the nearest ply below that has one, so
    // nodes cut off before their evaluation cost nothing. Taking a move back just leaves
    // the ply, whose accumulator a new move then marks stale. Ply 0 is refreshed from the
    // board when a search begins.
    std::unique_ptr<network::Accumulator[]> accumulators;
    network::InputChange child_input_change[PlyLists::Count] = {};
    bool accumulator_ready[PlyLists::Count] = {};
    PlyLists lists;
    // Scratch for the legality check of table moves, apart from the plies' lists so that the
    // check changes nothing a node later reads.
    MoveGenContext table_move_context;
    MoveList table_move_legal;
    std::unique_ptr<PrincipalVariation[]> pv_lines;
    // The piece-square change of the move that led to each ply (every ply that has a move
    // list can be reached by a move).
    TermScore child_pst_delta[PlyLists::Count] = {};
    StylePolicy policy;

    int current_ply = 0;
    // Only this thread counts; the status publishes the count for the reports.
    std::uint64_t nodes = 0;
    // The helpers' nodes as last looked at: they count against the node limit too.
    std::uint64_t helper_nodes = 0;
    // Time limits apply only once an iteration has been completed, so that every search
    // that is not stopped from outside has a move to answer.
    bool time_checks_on = false;
};

}  // namespace korvane
