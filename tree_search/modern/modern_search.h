#pragma once

// The Modern search style: a principal-variation search in the manner of today's strong
// alpha-beta engines, on the same evaluation, board, transposition table and root as the
// Classic search.
//
// It differs from Classic in the node search only: every node stores what it learnt with its
// proper bound, the table cuts off only outside principal-variation nodes, pruning and
// reductions follow the static evaluation and the move's history, and the quiescence search
// plays no capture that loses material by exchange, tries quiet checks at its first level and
// shares the table with the node search. Its move ordering and its correction of the static
// evaluation learn in tables of its own (butterfly, continuation and capture histories with
// gravity, killers, counter moves, corrections by pawn structure), so that nothing it learns
// changes how Classic orders its moves.
//
// A ModernSearch belongs to one worker and runs on its thread, at the worker's ply, making
// moves through it.

#include <cstdint>
#include <memory>

#include "board/types.h"
#include "tree_search/move_list.h"
#include "tree_search/node_search.h"
#include "tree_search/search_constants.h"
#include "tree_search/search_worker.h"

namespace korvane {

class ModernSearch final : public NodeSearch {
public:
    // On a clock it aims at a target time per move and starts no iteration past 70 % of it:
    // as an iteration takes about as long as all before it, it then spends about its target
    // on average. It prunes and reduces even where a mate is near, so it looks twice as deep
    // for a shorter one.
    // It evaluates with the network; EvaluationKind::modern here builds a Modern that
    // plays by the fitted linear evaluation instead, to compare the two.
    static constexpr StylePolicy Policy{
        .evaluation = EvaluationKind::network,
        .clock_plan = ClockPlan::modern,
        .new_best_stop_percent = StylePolicy::NeverStops,
        .iteration_stop_percent = 70,
        .mate_horizon_divisor = 2,
    };

    explicit ModernSearch(SearchWorker& owner);
    ModernSearch(const ModernSearch&) = delete;
    ModernSearch& operator=(const ModernSearch&) = delete;

    const StylePolicy& policy() const override { return Policy; }
    // A new search starts: killers are forgotten and the histories fade.
    void begin_search() override;
    // A new game: everything learnt is forgotten.
    void clear() override;
    int search_node(int depth, int alpha, int beta, bool pv) override {
        return search(depth, alpha, beta, pv);
    }

    // The search of the node at the owner's current ply; fail-soft. A cut node is a null-window
    // node expected to fail high.
    int search(int depth, int alpha, int beta, bool pv, bool cut_node = false);

private:
    // Plies with a move list; the quiescence search stops short of the last.
    static constexpr int Plies = PlyLists::Count;
    static constexpr int NoEval = -InfiniteScore;

    // What each ply of the current line remembers for the plies below it.
    struct PlyState {
        int static_eval = NoEval;
        Move move;  // the move made from this ply (null for a null move)
        Move killers[2];
    };

    SearchWorker& worker;
    PlyState stack[Plies + 2]{};
    // Butterfly history by side, from and to.
    std::int16_t butterfly[2][64][64] = {};
    // Continuation history: [piece and destination of an earlier move][piece][destination].
    std::unique_ptr<std::int16_t[]> continuation;
    // Capture history: [moving piece][destination][captured kind].
    std::int16_t capture_history[PieceCodeCount][64][8] = {};
    // The quiet move that last refuted each piece and destination.
    Move counter_moves[PieceCodeCount][64] = {};
    std::uint8_t reductions[64][64] = {};
    // Correction history: what searches found against the static evaluation, by side to move
    // and pawn structure, in sixteenths of a centipawn.
    static constexpr int CorrectionSize = 16384;
    std::unique_ptr<std::int16_t[]> correction;

    int quiescence(int alpha, int beta, bool checks = false);
    std::int16_t& correction_entry() const;
    int corrected_evaluation();
    void learn_correction(int static_eval, int result, int depth);
    void make(const MoveEntry& e, bool probes_table);
    void unmake();

    void score_moves(PlyMoveList& moves, Move table_move, bool captures_only);
    int quiet_history(Move m) const;
    int history_of(Move m,
                   Side us,
                   const std::int16_t* row1,
                   const std::int16_t* row2,
                   const std::int16_t* row4) const;
    void reward_quiet(Move best, int depth, const Move* tried, int tried_count);
    std::int16_t& capture_counter(Move m);
    void reward_capture(Move best, int depth, const Move* tried, int tried_count);
    std::int16_t* continuation_row(int back) const;

    int reduction(int depth, int index) const;
};

}  // namespace korvane
