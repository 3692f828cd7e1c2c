// The main search: fail-hard principal-variation alpha-beta in negamax form.

#include "tree_search/classic/classic_search.h"

#include <algorithm>
#include <cstdlib>

#include "board/make_move.h"
#include "tree_search/see.h"

namespace korvane {

namespace {

// Moves tried before the rest of a node is given up, by [improving][depth 0..10]. A position
// that is getting better for the side to move earns a couple more tries.
// clang-format off
constexpr int MoveCountLimit[2][11] = {
    {0, 4, 6,  8, 10, 12, 14, 16, 50, 50, 50},
    {0, 6, 8, 10, 12, 14, 16, 50, 50, 50, 50},
};
// clang-format on
constexpr int MoveCountMaxDepth = 10;

// The null move must beat beta by more than this before it is worth trying.
constexpr int NullMoveMargin = 19;
// Null-move reduction: three plies plus one per five of depth.
constexpr int NullMoveBaseReduction = 3;
constexpr int NullMoveDepthDivisor = 5;

// Reduced verification: a search four plies shallower that still beats beta by this much
// is trusted without searching the node.
constexpr int VerificationMinDepth = 5;
constexpr int VerificationReduction = 4;
constexpr int VerificationMargin = 200;

// Internal iterative deepening: without a table move, search shallower first to find one.
constexpr int IidMinDepth = 5;
constexpr int IidPvReduction = 4;
constexpr int IidReduction = 5;

// Single reply: a node where only one move holds within this margin of alpha is risky.
constexpr int SingleReplyMargin = 200;

// Futility margins below alpha for quiet moves at depths 1, 2 and 3.
constexpr int FutilityMargin[4] = {0, 99, 499, 899};
constexpr int FutilityMaxDepth = 3;

// Extensions are only given within a window around the iteration depth, so that checks
// cannot extend a line without end.
constexpr int ExtensionPlyWindow = 8;

// From the fiftieth reversible move on, leaf scores shrink by 2% per move towards the draw.
constexpr int FiftyMoveScaleStart = 50;
constexpr double FiftyMoveScaleStep = 0.02;

bool has_bishop_rook_or_queen(const ChessPosition& position) {
    const Side us = position.side_to_move();
    return (position.pieces(make_piece(us, bishop)) | position.pieces(make_piece(us, rook))
            | position.pieces(make_piece(us, queen)))
           != 0;
}

bool is_seventh_rank_push(Move m) {
    const Square to = m.to();
    if (m.piece() == white_pawn)
        return to >= 48 && to <= 55;
    if (m.piece() == black_pawn)
        return to >= 8 && to <= 15;
    return false;
}

}  // namespace

ClassicSearch::ClassicSearch(SearchWorker& owner)
    : worker(owner),
      board(owner.position()),
      transposition(owner.table()),
      move_ordering(owner.position(), owner.table(), owner.evaluation().pst(), owner.move_lists()) {
}

void ClassicSearch::age_tables() {
    move_ordering.age_histories();
    move_ordering.clear_killers();
}

int ClassicSearch::search(int depth, int alpha, int beta, bool pv) {
    const int p = worker.ply();

    // Step 1. Count the node: the node and time limits are applied here.
    worker.count_node();
    // Only nodes above the leaves read the table; the steps before the probe give the memory
    // time to answer.
    const bool is_leaf = p > MaxSearchPly || depth <= 0;
    if (!is_leaf)
        transposition.prefetch(board.full_key());

    // Step 2. A pv node builds its line from scratch; a stale line must not survive an
    // early return.
    if (pv)
        worker.pv_line(p).clear();

    // Step 3. Mate-distance pruning: no line from here can beat a mate already found nearer
    // the root, so the window shrinks to what is still possible.
    if (MateScore - p < beta) {
        if (MateScore - p <= alpha)
            return MateScore - p;
        beta = MateScore - p;
    }
    if (p - MateScore > alpha) {
        if (p - MateScore >= beta)
            return p - MateScore;
        alpha = p - MateScore;
    }

    // Step 4. Repetitions and the fifty-move rule end the game below the root. The designed
    // search counts the fifty-move draw one half-move after the rule allows the claim.
    if (p > 0 && (is_repetition(board) || board.halfmove_clock() > FiftyMoveRulePlies))
        return 0;

    // Step 5. Mark the node as visited; a stop request unwinds the search from here.
    worker.reach_ply(p);
    if (worker.is_stopped())
        return alpha;

    // Step 6. The static evaluation drives the pruning; in check it means nothing. Above the
    // leaves nothing reads it before the table has had its say, so a node the table settles
    // is not evaluated: its slot is read by nobody after such a return, except by a node
    // searching the same position again at this ply (steps 11 and 14), for which it already
    // holds the same value.
    const bool in_check = board.in_check();

    // Step 7. Leaves resolve their captures in the quiescence search.
    if (is_leaf) {
        set_static_eval(in_check);
        return leaf_value(alpha, beta);
    }

    // Step 8. The transposition table may settle the node, and otherwise names the move to
    // try first. The node's data word is what this node will store.
    const std::uint64_t key = board.full_key();
    HashData node;
    Move table_move;
    if (const std::optional<HashData> found = transposition.probe(key)) {
        node = *found;
        table_move = worker.widen_table_move(found->move());
        if (found->draft() >= depth) {
            const int s = score_from_table(found->score(), p);
            if (found->bound() == Bound::exact_value && !pv)
                return s;
            if (found->bound() == Bound::lowerbound && s >= beta)
                return beta;
            if (found->bound() == Bound::upperbound && s <= alpha)
                return alpha;
        }
    } else {
        node = HashData::make(score_to_table(alpha, p), Bound::upperbound, depth, worker.date(), 0,
                              quiet_position);
    }
    const bool risky = node.is_risky();

    // Step 9. The static evaluation of step 6, for a node the table did not settle.
    set_static_eval(in_check);
    const bool improving = p <= 1 || static_eval(p) >= static_eval(p - 2);

    // Step 10. Null move: if passing still fails high, a real move will too.
    if (may_try_null_move(beta, pv, in_check) && null_search(depth, beta) >= beta)
        return beta;

    // Step 11. Reduced verification: a much shallower search far above beta is trusted.
    if (depth >= VerificationMinDepth && !worker.limits().mate_search
        && static_eval(p) >= beta + VerificationMargin && !in_check && !risky) {
        const int v = search(depth - VerificationReduction, beta + VerificationMargin - 1,
                             beta + VerificationMargin, false);
        if (v >= beta + VerificationMargin)
            return beta;
    }

    // Step 12. Generate the moves; none means mate or stalemate. The root keeps only the
    // moves the front end allowed.
    PlyMoveList& moves = worker.ply_list(p);
    if (!moves.generated) {
        worker.move_lists().generate_all(moves);
        if (p == 0 && !worker.limits().search_moves.empty())
            restrict_to(moves.list, worker.limits().search_moves);
    }
    if (moves.list.count == 0)
        return in_check ? p - MateScore : 0;

    // Step 13. The first iteration always leaves a move to play, however early it stops.
    if (p == 0 && worker.iteration_depth() == 1)
        worker.keep_root_move(moves.list.entries[0]);

    // Step 14. Internal iterative deepening finds a move to try first where the table has
    // none.
    if (depth >= IidMinDepth && table_move.is_null()) {
        if (pv)
            search(depth - IidPvReduction, alpha, beta, true);
        else if (depth != IidMinDepth)
            search(depth - IidReduction, alpha, beta, false);
        if (const std::optional<HashData> found = transposition.probe(key)) {
            node = *found;
            table_move = worker.widen_table_move(found->move());
        }
    }

    // Step 15. Order the moves: table move, captures, killers, history.
    move_ordering.order_moves(p, depth, table_move);

    // Step 16. A node that failed high before but holds by one reply only is risky: forward
    // pruning is switched off wherever it is met again.
    if (p > 0 && node.bound() == Bound::lowerbound && !node.is_risky() && !in_check
        && has_single_reply(depth, alpha))
        node.set_risk(risky_position);
    const bool node_risky = node.is_risky();

    // Step 17. The move loop.
    moves.reset_picker();
    int index = -1;
    for (MoveEntry e = pick_next(moves); !e.move.is_null(); e = pick_next(moves)) {
        ++index;
        const Move m = e.move;

        // Step 18. Forward pruning, only where nothing tactical is going on.
        if (!pv && !in_check && !m.gives_check() && !node_risky && !worker.limits().mate_search) {
            // Move-count pruning: late moves with no ordering merit are not tried at all.
            if (depth <= MoveCountMaxDepth && static_eval(p) < beta
                && MoveCountLimit[improving][depth] < index && e.score <= 0)
                return alpha;
            // Futility pruning: a quiet move cannot lift a hopeless static score to alpha.
            if (m.capture() == no_piece && m.code() == MoveCode::normal_move
                && depth <= FutilityMaxDepth && static_eval(p) < alpha - FutilityMargin[depth])
                continue;
        }

        // Step 19. Extension or late-move reduction.
        reductions[p] = 0;
        const int ext = extension(moves.list.count, e, depth);
        reductions[p] = reduction_for(e, index, depth, ext, in_check, node_risky);

        // Step 20. Search the move.
        worker.make_child(e, depth + ext - 1 - reductions[p] > 0);
        const int v = search_child(index, depth + ext, alpha, beta, pv);
        worker.unmake_child();

        // Step 21. A stopped search's values mean nothing: store nothing.
        if (worker.is_stopped())
            return alpha;

        // Step 22. Beta cutoff: remember the refutation.
        if (v >= beta) {
            node = HashData::make(score_to_table(beta, p), Bound::lowerbound, depth, worker.date(),
                                  m.compact(), node.risk());
            if (m.capture() == no_piece)
                move_ordering.reward_quiet_cutoff(p, e, depth);
            alpha = beta;
            break;
        }

        // Step 23. New best move of a pv node: its line becomes the node's line.
        if (v > alpha && pv) {
            node = HashData::make(score_to_table(v, p), Bound::exact_value, depth, worker.date(),
                                  m.compact(), node.risk());
            worker.pv_line(p).extend(e, worker.pv_line(p + 1));
            alpha = v;
            if (p == 0)
                worker.publish_root_best(e, depth, v);
        }
    }

    // Step 24. Store what the node learnt.
    transposition.store(key, node, worker.date());
    return alpha;
}

void ClassicSearch::set_static_eval(bool in_check) {
    static_eval(worker.ply()) = in_check ? -InfiniteScore : worker.evaluate();
}

int ClassicSearch::leaf_value(int alpha, int beta) {
    if (static_eval(worker.ply()) >= beta)
        return beta;
    int v = quiescence(alpha, beta, 0);
    const int clock = board.halfmove_clock();
    // Evaluations drift towards the draw as the fifty-move rule nears; a mate stays a mate.
    if (clock > FiftyMoveScaleStart && std::abs(v) < MateBound) {
        const double factor =
            std::min(1.0, 1.0 - (clock - FiftyMoveScaleStart) * FiftyMoveScaleStep);
        v = int(v * factor);
    }
    return v;
}

bool ClassicSearch::may_try_null_move(int beta, bool pv, bool in_check) const {
    const int p = worker.ply();
    return !pv && static_evals[p + EvalStackBelow] > beta + NullMoveMargin
           && !worker.limits().mate_search && board.state().move.move.code() != MoveCode::nullmove
           && !in_check && p > 0 && has_bishop_rook_or_queen(board);
}

int ClassicSearch::null_search(int depth, int beta) {
    const int reduced = std::max(0, depth - NullMoveBaseReduction - depth / NullMoveDepthDivisor);
    worker.make_child(MoveEntry{}, reduced > 0);
    const int v = -search(reduced, -beta, -beta + 1, false);
    worker.unmake_child();
    return v;
}

bool ClassicSearch::has_single_reply(int depth, int alpha) {
    PlyMoveList& moves = worker.ply_list(worker.ply());
    moves.reset_picker();
    int holding = 0;
    for (MoveEntry e = pick_next(moves); !e.move.is_null(); e = pick_next(moves)) {
        worker.make_child(e, depth / 2 > 0);
        const int v =
            -search(depth / 2, SingleReplyMargin - 1 - alpha, SingleReplyMargin - alpha, false);
        worker.unmake_child();
        if (v > alpha - SingleReplyMargin && ++holding == 2)
            break;
    }
    return holding == 1;
}

int ClassicSearch::extension(int list_count, MoveEntry e, int depth) {
    const int p = worker.ply();
    const int it = worker.iteration_depth();
    if (p > it + ExtensionPlyWindow || depth + p < it)
        return 0;
    const Move m = e.move;
    if (m.gives_check() && see_move(board, m) >= 0)
        return 1;
    if (list_count == 1 || m.code() == MoveCode::promo_queen || is_seventh_rank_push(m)
        || m.xcode() == xmove_t::mate_attack)
        return 1;
    return 0;
}

int ClassicSearch::reduction_for(const MoveEntry& e,
                                 int index,
                                 int depth,
                                 int ext,
                                 bool in_check,
                                 bool risky) const {
    const Move m = e.move;
    if (worker.limits().mate_search || ext != 0 || in_check || m.xcode() == xmove_t::good_capture
        || m.xcode() == xmove_t::killer || m.gives_check() || risky)
        return 0;
    return late_move_reductions.reduction(depth, index);
}

// The first move of a pv node gets the full window. The others get a null window, at the
// reduced depth first; a move that beats alpha is searched again at full depth and, in a pv
// node, with the full window. `depth` already carries the move's extension.
int ClassicSearch::search_child(int index, int depth, int alpha, int beta, bool pv) {
    const int r = reductions[worker.ply() - 1];
    if (index == 0 && pv)
        return -search(depth - 1 - r, -beta, -alpha, true);
    int v = -search(depth - 1 - r, -alpha - 1, -alpha, false);
    if (v > alpha) {
        if (r > 0) {
            v = -search(depth - 1, -alpha - 1, -alpha, false);
            if (pv && v > alpha)
                v = -search(depth - 1, -beta, -alpha, true);
        } else if (pv) {
            v = -search(depth - 1, -beta, -alpha, true);
        }
    }
    return v;
}

}  // namespace korvane
