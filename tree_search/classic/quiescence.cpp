// The quiescence search: captures (every move when in check) at the leaves of the main
// search, fail-hard, in generation order, without table or picker.

#include "tree_search/classic/classic_search.h"

#include "board/make_move.h"
#include "tree_search/see.h"

namespace korvane {

namespace {

// From this level down (level -9 on) only captures that win material by exchange are
// searched, unless the side to move is in check.
constexpr int WinningCapturesOnlyBelow = -8;
// Level -20 is never searched: a move that reaches it counts as failing high.
constexpr int DeepestLevel = -20;
// Delta pruning: a capture whose victim cannot lift the stand-pat value to within this
// margin of alpha is not tried.
constexpr int DeltaMargin = 99;

// The value of the most valuable man of `side` (kings are never captured); 0 when it has only
// its king.
int most_valuable_man(const ChessPosition& position, Side side) {
    for (int kind = queen; kind >= pawn; --kind) {
        if (position.pieces(make_piece(side, kind)))
            return AbsValueByKind[kind];
    }
    return 0;
}

// Whether delta pruning (step 6) would drop every capture of the side to move, that is, no
// capture takes a man worth `threshold` or more. A capture takes an attacked man, or a pawn
// (en passant), or nothing (a promotion by a push); so once the threshold is above a pawn's
// value, it suffices that no enemy piece worth the threshold is attacked.
bool delta_prunes_every_capture(const ChessPosition& position, int threshold) {
    const Side us = position.side_to_move();
    const Side them = us ^ 1;
    if (most_valuable_man(position, them) < threshold)
        return true;
    if (threshold <= AbsValueByKind[pawn])
        return false;
    for (int kind = queen; kind >= knight && AbsValueByKind[kind] >= threshold; --kind) {
        for (Bitboard b = position.pieces(make_piece(them, kind)); b;) {
            if (position.attackers_of(pop_lowest(b), us))
                return false;
        }
    }
    return true;
}

}  // namespace

int ClassicSearch::quiescence(int alpha, int beta, int level) {
    const int ply = worker.ply();
    PlyMoveList& moves = worker.ply_list(ply);

    // Step 1. The stand-pat value: the side to move may decline every capture, unless
    // it is in check, where only a real move saves it.
    const bool in_check = board.in_check();
    const int stand_pat = in_check ? ply - MateScore : worker.evaluate();

    // Step 2. Standing pat already fails high.
    if (stand_pat >= beta) {
        moves.generated = false;
        return beta;
    }

    // Step 3. The best value so far; a stop request unwinds from here.
    int best = std::max(alpha, stand_pat);
    if (worker.is_stopped()) {
        moves.generated = false;
        return best;
    }

    // Step 4. Moves: every legal move in check, captures and promotions otherwise.
    if (in_check) {
        worker.move_lists().generate_all(moves);
        if (moves.list.count == 0) {
            moves.generated = false;
            return ply - MateScore;
        }
    } else {
        // A node whose every capture delta pruning would drop needs no moves at all.
        if (delta_prunes_every_capture(board, alpha - stand_pat - DeltaMargin)) {
            moves.generated = false;
            return best;
        }
        if (!moves.generated)
            worker.move_lists().generate_captures_into(moves);
        if (moves.list.count == 0) {
            moves.generated = false;
            return best;
        }
    }

    // Step 5. Try the moves in generation order.
    for (int i = 0; i < moves.list.count; ++i) {
        const MoveEntry e = moves.list.entries[i];
        const Move m = e.move;

        // Step 6. Delta pruning (piece_abs_value throws on a corrupted move). The list is
        // sorted by victim value, highest first, so every later move would be pruned as well.
        // Tested before step 7, whose exchange evaluation it spares: a move either test drops
        // is dropped all the same.
        const int victim = piece_abs_value(m.capture());
        if (!in_check && victim < alpha - stand_pat - DeltaMargin)
            break;

        // Step 7. Deep in the quiescence search only winning captures are worth a node.
        if (level < WinningCapturesOnlyBelow && !in_check && see_move(board, m) <= 0)
            continue;

        // Step 8. Search the move; the node below the first level is counted. A mate score
        // from the child already counts its plies from the root: it is taken as it is.
        worker.make_child(e);
        const int child_level = level - 1;
        if (child_level < 0)
            worker.count_node();
        const int v = child_level == DeepestLevel ? beta : -quiescence(-beta, -best, child_level);
        worker.unmake_child();

        // Step 9. Fail high, or a better value.
        if (v >= beta) {
            moves.generated = false;
            return beta;
        }
        if (v > best)
            best = v;
    }

    // Step 10. No move failed high: the best of the moves and the stand-pat value.
    moves.generated = false;
    return best;
}

}  // namespace korvane
