#pragma once

// The Classic search style: the engine's original node search, exactly as it was designed.
// A fail-hard principal-variation alpha-beta search with null move, reduced verification,
// internal iterative deepening, single-reply detection, move-count and futility pruning and
// late-move reductions, over a quiescence search that plays captures in generation order.
//
// Its move ordering (killers, history and continuation history) and its late-move reduction
// table are its own. A ClassicSearch belongs to one worker and runs on its thread, at the
// worker's ply, making moves through it.

#include <cstdint>

#include "tree_search/classic/late_move_reductions.h"
#include "tree_search/classic/move_ordering.h"
#include "tree_search/node_search.h"
#include "tree_search/search_constants.h"
#include "tree_search/search_worker.h"

namespace korvane {

class ClassicSearch final : public NodeSearch {
public:
    // Once an iteration is complete, a new best root move found past 40 % of the budget
    // ends the search: another iteration would not finish, so it keeps the move it has.
    static constexpr StylePolicy Policy{
        .evaluation = EvaluationKind::designed,
        .clock_plan = ClockPlan::classic,
        .new_best_stop_percent = 40,
        .iteration_stop_percent = StylePolicy::NeverStops,
        .mate_horizon_divisor = 1,
    };

    explicit ClassicSearch(SearchWorker& worker);
    ClassicSearch(const ClassicSearch&) = delete;
    ClassicSearch& operator=(const ClassicSearch&) = delete;

    const StylePolicy& policy() const override { return Policy; }
    void begin_search() override {}
    void clear() override { move_ordering.clear_histories(); }
    int search_node(int depth, int alpha, int beta, bool pv) override {
        return search(depth, alpha, beta, pv);
    }
    // The killers are forgotten and the histories aged. Every search the engine makes does
    // this, whichever style runs it: so Classic's tables stand as they did before there was
    // a second style.
    void age_tables();

    // --- The search itself (public for tests) ---
    int search(int depth, int alpha, int beta, bool pv);
    int null_search(int depth, int beta);
    int extension(int list_count, MoveEntry m, int depth);
    int quiescence(int alpha, int beta, int level);

    MoveOrdering& ordering() { return move_ordering; }

private:
    // Static evaluations are kept for plies -2 .. MaxSearchPly + 1 so that ply - 2 is valid.
    static constexpr int EvalStackBelow = 2;
    static constexpr int EvalStackSize = MaxSearchPly + 2 + EvalStackBelow;

    SearchWorker& worker;
    ChessPosition& board;
    TranspositionTable& transposition;
    MoveOrdering move_ordering;
    LateMoveReductions late_move_reductions;
    std::int32_t static_evals[EvalStackSize] = {};
    std::int32_t reductions[MaxSearchPly + 2] = {};

    std::int32_t& static_eval(int p) { return static_evals[p + EvalStackBelow]; }
    void set_static_eval(bool in_check);
    int leaf_value(int alpha, int beta);
    bool may_try_null_move(int beta, bool pv, bool in_check) const;
    bool has_single_reply(int depth, int alpha);
    int reduction_for(const MoveEntry& e, int index, int depth, int ext, bool in_check, bool risky)
        const;
    int search_child(int index, int depth, int alpha, int beta, bool pv);
};

}  // namespace korvane
