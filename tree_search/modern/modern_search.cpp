// The Modern node search and its quiescence search.

#include "tree_search/modern/modern_search.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "board/make_move.h"
#include "tree_search/see.h"

namespace korvane {

namespace {

// History counters move towards +-HistoryLimit and never past it: each update is scaled down
// by how far the counter already is in its direction (history gravity).
constexpr int HistoryLimit = 16384;
constexpr int ContinuationRow = PieceCodeCount * 64;

// Reverse futility: a static evaluation this far above beta per ply of depth holds.
constexpr int ReverseFutilityMaxDepth = 8;
constexpr int ReverseFutilityMargin = 80;

// Null move from this depth, reduced by NullMoveReduction plus a third of the depth, and
// more when the evaluation is far above beta.
constexpr int NullMoveMinDepth = 3;
constexpr int NullMoveReduction = 3;

// Without a table move a node is searched one ply shallower: the table move it then stores
// orders the deeper search that comes later.
constexpr int ReductionWithoutTableMoveDepth = 4;

// Shallow pruning of the move loop.
constexpr int LateMovePruningMaxDepth = 8;
constexpr int FutilityMaxDepth = 7;
constexpr int FutilityBase = 100;
constexpr int FutilityPerDepth = 100;
constexpr int SeeQuietMarginPerDepth = 60;
constexpr int SeeCaptureMarginPerDepth = 100;
constexpr int SeePruningMaxDepth = 8;

// Late-move reductions start at this depth, for moves after the first (the first two in a
// principal-variation node); captures only from LateCaptureMoveCount on, when the good ones
// have had their turn, and by a ply less than quiet moves.
constexpr int ReductionMinDepth = 3;
constexpr int HistoryReductionDivisor = 8192;
constexpr int LateCaptureMoveCount = 3;

// A capture's history moves it among captures of similar victims: its full range is worth
// about a pawn's difference in victim value.
constexpr int CaptureHistoryOrderDivisor = 8;

// Quiescence: a capture whose victim cannot lift the stand-pat value to alpha with this
// margin to spare is not tried.
constexpr int QuiescenceDeltaMargin = 200;

// Correction history: entries in sixteenths of a centipawn, at most 64 centipawns either way,
// each search weighted by its depth out of CorrectionWeightScale.
constexpr int CorrectionGrain = 16;
constexpr int CorrectionLimit = 64 * CorrectionGrain;
constexpr int CorrectionWeightScale = 256;
constexpr int CorrectionMaxWeight = 16;

// Ordering keys: the picker hands out the lowest key first.
constexpr std::int64_t TableMoveKey = -(std::int64_t(1) << 40);
constexpr std::int64_t GoodCaptureBase = std::int64_t(1) << 32;
constexpr std::int64_t KillerBase = std::int64_t(1) << 31;
constexpr std::int64_t CounterBase = std::int64_t(1) << 30;
constexpr std::int64_t LosingCaptureBase = -(std::int64_t(1) << 32);

int history_bonus(int depth) { return std::min(1800, 250 * depth - 150); }

void apply_gravity(std::int16_t& counter, int bonus) {
    const int value = counter;
    counter = std::int16_t(value + bonus - value * std::abs(bonus) / HistoryLimit);
}

// Whether a table bound settles a node searched with the window (alpha, beta).
bool bound_settles(Bound bound, int table_score, int alpha, int beta) {
    return bound == Bound::exact_value || (bound == Bound::lowerbound && table_score >= beta)
           || (bound == Bound::upperbound && table_score <= alpha);
}

// The static evaluation sharpened by a table bound on the right side of it; a mate bound
// says nothing an evaluation could use.
int sharpened(int eval, Bound bound, int table_score) {
    if (std::abs(table_score) >= MateBound)
        return eval;
    if (bound == Bound::exact_value
        || (bound == Bound::lowerbound ? table_score > eval : table_score < eval))
        return table_score;
    return eval;
}

bool is_quiet(Move m) { return m.capture() == no_piece && !is_promotion(m.code()); }

bool has_pieces(const ChessPosition& position, Side side) {
    for (int kind = knight; kind <= queen; ++kind) {
        if (position.pieces(make_piece(side, kind)))
            return true;
    }
    return false;
}

int continuation_slot(Move m) { return int(m.piece()) * 64 + int(m.word & 63); }

// Captures by victim first, the cheaper attacker first among equal victims.
std::int64_t capture_order(Move m) {
    std::int64_t order = std::int64_t(AbsValueByKind[piece_kind(m.capture())]) * 16
                         - AbsValueByKind[piece_kind(m.piece())] / 100;
    if (m.code() == MoveCode::promo_queen)
        order += AbsValueByKind[queen] * 16;
    return order;
}

}  // namespace

ModernSearch::ModernSearch(SearchWorker& owner)
    : worker(owner),
      continuation(
          std::make_unique<std::int16_t[]>(std::size_t(ContinuationRow) * ContinuationRow)),
      correction(std::make_unique<std::int16_t[]>(2 * CorrectionSize)) {
    // Reductions grow with the logarithm of both depth and move number. The table is kept in
    // whole plies computed from rounded logarithms, so every platform builds the same one.
    for (int d = 1; d < 64; ++d) {
        for (int i = 1; i < 64; ++i) {
            // 64-bit products: where long has 32 bits (Windows, 32-bit x86) they overflowed.
            const std::int64_t ld = std::llround(std::log(double(d)) * 1000);
            const std::int64_t li = std::llround(std::log(double(i)) * 1000);
            reductions[d][i] = std::uint8_t((750'000 + ld * li * 1000 / 2250) / 1'000'000);
        }
    }
}

void ModernSearch::begin_search() {
    for (PlyState& state : stack)
        state = PlyState{};
    for (auto& side : butterfly) {
        for (auto& from : side) {
            for (std::int16_t& counter : from)
                counter = std::int16_t(counter / 2);
        }
    }
}

void ModernSearch::clear() {
    for (PlyState& state : stack)
        state = PlyState{};
    for (auto& side : butterfly) {
        for (auto& from : side)
            std::fill(std::begin(from), std::end(from), std::int16_t(0));
    }
    std::fill_n(continuation.get(), std::size_t(ContinuationRow) * ContinuationRow, 0);
    std::fill_n(&capture_history[0][0][0], sizeof capture_history / sizeof(std::int16_t), 0);
    for (auto& row : counter_moves)
        std::fill(std::begin(row), std::end(row), Move{});
    std::fill_n(correction.get(), 2 * CorrectionSize, 0);
}

std::int16_t& ModernSearch::correction_entry() const {
    const ChessPosition& board = worker.position();
    return correction[std::size_t(board.side_to_move()) * CorrectionSize
                      + std::size_t(board.pawn_key() % CorrectionSize)];
}

int ModernSearch::corrected_evaluation() {
    const int raw = worker.evaluate();
    const int entry = correction_entry() / CorrectionGrain;
    return std::clamp(raw + entry, -MateBound + 1, MateBound - 1);
}

void ModernSearch::learn_correction(int static_eval, int result, int depth) {
    std::int16_t& entry = correction_entry();
    const int weight = std::min(depth + 1, CorrectionMaxWeight);
    // The entry is part of static_eval: it moves towards what the raw evaluation missed.
    const int diff = (result - static_eval) * CorrectionGrain + entry;
    const int value =
        (entry * (CorrectionWeightScale - weight) + diff * weight) / CorrectionWeightScale;
    entry = std::int16_t(std::clamp(value, -CorrectionLimit, CorrectionLimit));
}

void ModernSearch::make(const MoveEntry& e, bool probes_table) {
    stack[worker.ply()].move = e.move;
    worker.make_child(e, probes_table);
}

void ModernSearch::unmake() { worker.unmake_child(); }

std::int16_t* ModernSearch::continuation_row(int back) const {
    const int p = worker.ply() - back;
    if (p < 0 || stack[p].move.is_null())
        return nullptr;
    return continuation.get() + std::size_t(continuation_slot(stack[p].move)) * ContinuationRow;
}

int ModernSearch::quiet_history(Move m) const {
    return history_of(m, worker.position().side_to_move(), continuation_row(1), continuation_row(2),
                      continuation_row(4));
}

int ModernSearch::history_of(Move m,
                             Side us,
                             const std::int16_t* row1,
                             const std::int16_t* row2,
                             const std::int16_t* row4) const {
    int score = butterfly[us][m.from()][m.to()];
    const int slot = continuation_slot(m);
    if (row1)
        score += row1[slot];
    if (row2)
        score += row2[slot];
    if (row4)
        score += row4[slot] / 2;
    return score;
}

int ModernSearch::reduction(int depth, int index) const {
    return reductions[std::min(depth, 63)][std::min(index, 63)];
}

void ModernSearch::score_moves(PlyMoveList& moves, Move table_move, bool captures_only) {
    const int p = worker.ply();
    MoveList& list = moves.list;
    Move counter;
    if (!captures_only && p > 0 && !stack[p - 1].move.is_null()) {
        const Move previous = stack[p - 1].move;
        counter = counter_moves[previous.piece()][previous.word & 63];
    }
    // What every quiet move of the node reads alike is looked up once.
    const Side us = worker.position().side_to_move();
    const std::int16_t* row1 = continuation_row(1);
    const std::int16_t* row2 = continuation_row(2);
    const std::int16_t* row4 = continuation_row(4);
    for (int i = 0; i < list.count; ++i) {
        const Move m = list.entries[i].move;
        std::int64_t key;
        if (!table_move.is_null() && m == table_move) {
            key = TableMoveKey;
        } else if (!is_quiet(m)) {
            const std::int64_t order =
                capture_order(m) + capture_counter(m) / CaptureHistoryOrderDivisor;
            const bool good = captures_only
                              || piece_abs_value(m.capture()) >= piece_abs_value(m.piece())
                              || see_move(worker.position(), m) >= 0;
            key = -((good ? GoodCaptureBase : LosingCaptureBase) + order);
        } else if (m == stack[p].killers[0]) {
            key = -(KillerBase + 1);
        } else if (m == stack[p].killers[1]) {
            key = -KillerBase;
        } else if (m == counter) {
            key = -CounterBase;
        } else {
            key = -std::int64_t(history_of(m, us, row1, row2, row4));
        }
        moves.keys[i] = key;
    }
}

std::int16_t& ModernSearch::capture_counter(Move m) {
    return capture_history[m.piece()][m.to()][piece_kind(m.capture())];
}

void ModernSearch::reward_capture(Move best, int depth, const Move* tried, int tried_count) {
    const int bonus = history_bonus(depth);
    if (!best.is_null())
        apply_gravity(capture_counter(best), bonus);
    for (int i = 0; i < tried_count; ++i)
        apply_gravity(capture_counter(tried[i]), -bonus);
}

void ModernSearch::reward_quiet(Move best, int depth, const Move* tried, int tried_count) {
    const int p = worker.ply();
    const Side us = worker.position().side_to_move();
    const int bonus = history_bonus(depth);
    std::int16_t* row1 = continuation_row(1);
    std::int16_t* row2 = continuation_row(2);
    std::int16_t* row4 = continuation_row(4);
    auto update = [&](Move m, int amount) {
        apply_gravity(butterfly[us][m.from()][m.to()], amount);
        const int slot = continuation_slot(m);
        if (row1)
            apply_gravity(row1[slot], amount);
        if (row2)
            apply_gravity(row2[slot], amount);
        if (row4)
            apply_gravity(row4[slot], amount);
    };
    update(best, bonus);
    for (int i = 0; i < tried_count; ++i)
        update(tried[i], -bonus);

    if (!(best == stack[p].killers[0])) {
        stack[p].killers[1] = stack[p].killers[0];
        stack[p].killers[0] = best;
    }
    if (p > 0 && !stack[p - 1].move.is_null()) {
        const Move previous = stack[p - 1].move;
        counter_moves[previous.piece()][previous.word & 63] = best;
    }
}

int ModernSearch::search(int depth, int alpha, int beta, bool pv, bool cut_node) {
    SearchWorker& w = worker;
    ChessPosition& board = w.position();
    const int p = w.ply();
    const bool root = p == 0;

    // Step 1. A pv node builds its line from scratch; leaves go to the quiescence search.
    if (pv)
        w.pv_line(p).clear();
    if (depth <= 0 || p >= MaxSearchPly)
        return quiescence(alpha, beta, true);

    // Step 2. Count the node; a stop request unwinds the search from here.
    w.count_node();
    w.reach_ply(p);
    if (w.is_stopped())
        return alpha;

    // Step 3. Draws by repetition and the fifty-move rule, and mate-distance pruning.
    if (!root) {
        if (is_repetition(board) || is_fifty_move_draw(board))
            return 0;
        alpha = std::max(alpha, p - MateScore);
        beta = std::min(beta, MateScore - p - 1);
        if (alpha >= beta)
            return alpha;
    }

    // Step 4. The transposition table: a deep enough bound settles a node outside the
    // principal variation; its move is tried first.
    const std::uint64_t key = board.full_key();
    Move table_move;
    const std::optional<HashData> found = w.table().probe(key);
    int table_score = 0;
    if (found) {
        table_move = w.widen_table_move(found->move());
        table_score = score_from_table(found->score(), p);
        if (!pv && found->draft() >= depth
            && bound_settles(found->bound(), table_score, alpha, beta))
            return table_score;
    }

    // Step 5. The static evaluation, sharpened by a table bound on the right side of it.
    const bool in_check = board.in_check();
    int eval = NoEval;
    if (!in_check) {
        eval = corrected_evaluation();
        stack[p].static_eval = eval;
        if (found)
            eval = sharpened(eval, found->bound(), table_score);
    } else {
        stack[p].static_eval = NoEval;
    }
    const bool improving = !in_check && p >= 2 && stack[p - 2].static_eval != NoEval
                           && stack[p].static_eval > stack[p - 2].static_eval;
    stack[p + 2].killers[0] = stack[p + 2].killers[1] = Move{};

    const bool mate_search = w.limits().mate_search;
    const bool may_prune = !pv && !in_check && !mate_search;

    // Step 6. Reverse futility: far enough above beta, the side to move holds; not where
    // beta is a mate score, which no static evaluation can promise.
    if (may_prune && depth <= ReverseFutilityMaxDepth
        && eval - ReverseFutilityMargin * (depth - int(improving)) >= beta && eval < MateBound
        && beta > -MateBound)
        return eval;

    // Step 7. Null move: if passing still fails high, a real move will too.
    if (may_prune && depth >= NullMoveMinDepth && eval >= beta && beta > -MateBound && p > 0
        && !stack[p - 1].move.is_null() && has_pieces(board, board.side_to_move())) {
        const int r = NullMoveReduction + depth / 3 + std::min(3, (eval - beta) / 200);
        make(MoveEntry{}, depth - r > 0);
        const int v = -search(depth - r, -beta, -beta + 1, false, !cut_node);
        unmake();
        if (w.is_stopped())
            return alpha;
        if (v >= beta)
            return v >= MateBound ? beta : v;
    }

    // Step 8. Without a table move, a shallower search is nearly as good and far cheaper.
    if (depth >= ReductionWithoutTableMoveDepth && table_move.is_null())
        --depth;

    // Step 9. Generate the moves; none means mate or stalemate. The root keeps only the
    // moves the front end allowed.
    PlyMoveList& moves = w.ply_list(p);
    if (!moves.generated) {
        w.move_lists().generate_all(moves);
        if (root && !w.limits().search_moves.empty())
            restrict_to(moves.list, w.limits().search_moves);
    }
    if (moves.list.count == 0)
        return in_check ? p - MateScore : 0;
    if (root && w.iteration_depth() == 1)
        w.keep_root_move(moves.list.entries[0]);

    // Step 10. The move loop. A table move that captures makes the quiet moves after it
    // unlikely to matter.
    const bool table_capture = !table_move.is_null() && !is_quiet(table_move);
    score_moves(moves, table_move, false);
    moves.reset_picker();
    const int old_alpha = alpha;
    int best = -InfiniteScore;
    Move best_move;
    Move quiets_tried[64];
    int quiet_count = 0;
    Move captures_tried[32];
    int capture_count = 0;
    int move_count = 0;
    bool skip_quiets = false;
    for (MoveEntry e = pick_next(moves); !e.move.is_null(); e = pick_next(moves)) {
        const Move m = e.move;
        ++move_count;
        const bool quiet = is_quiet(m);

        // Step 11. Shallow pruning once a move has saved the node from being mated.
        if (!root && !mate_search && best > -MateBound && !m.gives_check()) {
            if (quiet) {
                if (skip_quiets)
                    continue;
                if (!in_check && depth <= LateMovePruningMaxDepth
                    && move_count > (3 + depth * depth) / (2 - int(improving))) {
                    skip_quiets = true;
                    continue;
                }
                const int lmr_depth = std::max(0, depth - 1 - reduction(depth, move_count));
                if (!in_check && lmr_depth <= FutilityMaxDepth
                    && eval + FutilityBase + FutilityPerDepth * lmr_depth <= alpha)
                    continue;
                if (depth <= SeePruningMaxDepth
                    && see_move(board, m) < -SeeQuietMarginPerDepth * depth)
                    continue;
            } else if (depth <= SeePruningMaxDepth
                       && see_move(board, m) < -SeeCaptureMarginPerDepth * depth) {
                continue;
            }
        }

        // Step 12. Checks that do not lose material are searched a ply deeper.
        const int extension = m.gives_check() && see_move(board, m) >= 0 ? 1 : 0;
        const int new_depth = depth - 1 + extension;

        // Step 13. Search the move: late moves reduced first, then a null window, then the
        // full window where the move may enter the principal variation. Reductions grow where
        // a fail high is expected and where the table move already captured; a reduced
        // search's child is expected to fail high.
        const bool reduced = depth >= ReductionMinDepth && move_count > 1 + int(pv) && !mate_search
                             && (quiet || move_count > LateCaptureMoveCount);
        // The history is read from this node's side of the move, before it is made.
        const int history = reduced && quiet ? quiet_history(m) : 0;
        make(e, new_depth > 0);
        int v;
        if (reduced) {
            int r = reduction(depth, move_count) + int(!pv) + int(cut_node);
            if (quiet) {
                if (m == stack[p].killers[0] || m == stack[p].killers[1])
                    --r;
                r -= history / HistoryReductionDivisor;
                if (table_capture)
                    ++r;
            } else {
                r -= 1 + capture_counter(m) / HistoryReductionDivisor;
            }
            if (in_check || m.gives_check())
                --r;
            r = std::clamp(r, 0, std::max(0, new_depth - 1));
            v = -search(new_depth - r, -alpha - 1, -alpha, false, true);
            if (v > alpha && r > 0)
                v = -search(new_depth, -alpha - 1, -alpha, false, !cut_node);
        } else if (!pv || move_count > 1) {
            v = -search(new_depth, -alpha - 1, -alpha, false, !cut_node);
        } else {
            v = alpha + 1;
        }
        if (pv && v > alpha && (move_count == 1 || v < beta))
            v = -search(new_depth, -beta, -alpha, true);
        unmake();

        // Step 14. A stopped search's values mean nothing.
        if (w.is_stopped())
            return alpha;

        // Step 15. A better move; a principal-variation node extends its line, and the root
        // publishes it.
        if (v > best) {
            best = v;
            if (v > alpha) {
                best_move = m;
                if (pv && v < beta) {
                    w.pv_line(p).extend(e, w.pv_line(p + 1));
                    if (root)
                        w.publish_root_best(e, depth, v);
                }
                if (v >= beta)
                    break;
                alpha = v;
            }
        }
        if (!(m == best_move)) {
            if (quiet && quiet_count < 64)
                quiets_tried[quiet_count++] = m;
            else if (!quiet && capture_count < 32)
                captures_tried[capture_count++] = m;
        }
    }

    // Step 16. Every move pruned: the node is worth no more than alpha.
    if (best == -InfiniteScore)
        return alpha;

    // Step 17. A refutation teaches the histories: a quiet one the quiet histories, killers
    // and counter moves; either kind the capture history, about the captures tried before it.
    if (best >= beta) {
        const bool quiet_best = is_quiet(best_move);
        if (quiet_best)
            reward_quiet(best_move, depth, quiets_tried, quiet_count);
        reward_capture(quiet_best ? Move{} : best_move, depth, captures_tried, capture_count);
    }

    // Step 18. Store the result with its bound. A quiet result that the bound does not leave
    // on the static evaluation's side corrects the evaluation of this pawn structure.
    const Bound bound = best >= beta             ? Bound::lowerbound
                        : pv && best > old_alpha ? Bound::exact_value
                                                 : Bound::upperbound;
    if (!in_check && (best_move.is_null() || is_quiet(best_move)) && std::abs(best) < MateBound
        && !(bound == Bound::lowerbound && best <= stack[p].static_eval)
        && !(bound == Bound::upperbound && best >= stack[p].static_eval))
        learn_correction(stack[p].static_eval, best, depth);
    const Move stored = best_move.is_null() ? table_move : best_move;
    w.table().store(key,
                    HashData::make(score_to_table(best, p), bound, depth, w.date(),
                                   stored.compact(), quiet_position),
                    w.date());
    return best;
}

int ModernSearch::quiescence(int alpha, int beta, bool checks) {
    SearchWorker& w = worker;
    ChessPosition& board = w.position();
    const int p = w.ply();
    PlyMoveList& moves = w.ply_list(p);
    moves.generated = false;

    // Step 1. Count the node.
    w.count_node();
    w.reach_ply(p);
    if (w.is_stopped())
        return alpha;
    if (p > 0 && (is_repetition(board) || is_fifty_move_draw(board)))
        return 0;

    // Step 2. The transposition table: any bound settles the node if it is on the right side
    // of the window, since every entry is at least as deep as this one.
    const std::uint64_t key = board.full_key();
    const std::optional<HashData> found = w.table().probe(key);
    Move table_move;
    int table_score = 0;
    if (found) {
        table_move = w.widen_table_move(found->move());
        table_score = score_from_table(found->score(), p);
        if (bound_settles(found->bound(), table_score, alpha, beta))
            return table_score;
    }

    // Step 3. Standing pat, unless in check; at the last ply the evaluation is all there is.
    // A table bound on the right side of the evaluation sharpens it.
    const bool in_check = board.in_check();
    if (p >= Plies - 2)
        return in_check ? 0 : corrected_evaluation();
    int best = p - MateScore;
    int stand_pat = NoEval;
    if (!in_check) {
        stand_pat = corrected_evaluation();
        if (found)
            stand_pat = sharpened(stand_pat, found->bound(), table_score);
        if (stand_pat >= beta)
            return stand_pat;
        alpha = std::max(alpha, stand_pat);
        best = stand_pat;
        if (checks) {
            // The first level tries quiet checks as well: the other quiet moves go at once.
            w.move_lists().generate_all(moves);
            MoveList& list = moves.list;
            list.count = int(std::remove_if(list.begin(), list.end(),
                                            [](const MoveEntry& e) {
                                                return is_quiet(e.move) && !e.move.gives_check();
                                            })
                             - list.begin());
        } else {
            w.move_lists().generate_captures_into(moves);
        }
    } else {
        w.move_lists().generate_all(moves);
    }

    // Step 4. Captures by victim; every move when in check.
    score_moves(moves, table_move, true);
    moves.reset_picker();
    Move best_move;
    for (MoveEntry e = pick_next(moves); !e.move.is_null(); e = pick_next(moves)) {
        const Move m = e.move;
        // Step 5. Captures that cannot reach alpha or lose material are not worth a node.
        if (!in_check) {
            // A quiet check is tried when it loses nothing.
            if (!is_quiet(m) && m.code() != MoveCode::promo_queen
                && stand_pat + piece_abs_value(m.capture()) + QuiescenceDeltaMargin <= alpha)
                continue;
            if (see_move(board, m) < 0)
                continue;
        }
        make(e, true);
        const int v = -quiescence(-beta, -alpha);
        unmake();
        if (w.is_stopped())
            return alpha;
        if (v > best) {
            best = v;
            if (v > alpha) {
                best_move = m;
                if (v >= beta)
                    break;
                alpha = v;
            }
        }
    }
    moves.generated = false;

    // Step 6. Store the result as a bound at depth 0: below it, what the window allowed.
    const Bound bound = best >= beta ? Bound::lowerbound : Bound::upperbound;
    w.table().store(key,
                    HashData::make(score_to_table(best, p), bound, 0, w.date(), best_move.compact(),
                                   quiet_position),
                    w.date());
    return best;
}

}  // namespace korvane
