#include "tree_search/search_worker.h"

#include <algorithm>

#include "board/make_move.h"
#include "network/network_evaluation.h"

namespace korvane {

namespace {

// Reading the clock costs far more than a node, so the hard time limit is looked at only
// when the low 14 bits of the node count are zero: every 16,384 nodes.
constexpr std::uint64_t ClockCheckMask = (std::uint64_t(1) << 14) - 1;
// Adding up the helpers' nodes reads a word per helper, so under a node limit it is done
// every 1,024 nodes; the limit may then be passed by as many nodes per helper.
constexpr std::uint64_t HelperCountMask = (std::uint64_t(1) << 10) - 1;

// Halves round away from zero, as std::lround does, without the library call. The
// fraction x - trunc(x) is exact in double arithmetic; evaluations stay far inside int.
int round_half_away(double x) {
    const int whole = int(x);
    const double fraction = x - double(whole);
    return whole + int(fraction >= 0.5) - int(fraction <= -0.5);
}

}  // namespace

SearchWorker::SearchWorker(ChessPosition& position,
                           SharedTables& shared,
                           const SearchLimits& limits,
                           SearchStatus& published,
                           SearchListener& heard_by)
    : board(position),
      transposition(shared.transposition),
      time(shared.time),
      search_limits(limits),
      status(published),
      listener(heard_by),
      eval(position),
      modern_eval(position),
      accumulators(std::make_unique<network::Accumulator[]>(PlyLists::Count)),
      lists(position),
      table_move_context(position),
      pv_lines(std::make_unique<PrincipalVariation[]>(PvRecords)) {}

void SearchWorker::begin_search(const StylePolicy& rules) {
    policy = rules;
    eval.reset_position();
    nodes = 0;
    helper_nodes = 0;
    pv_lines[0].clear();
    pv_lines[0].score = 0;
    lists.clear_generated();
    time_checks_on = false;
    evaluation_kind = rules.evaluation;
    // The evaluations score differently, so one's cached scores would mislead another.
    if (evaluation_kind != cached_kind) {
        eval_cache.clear();
        cached_kind = evaluation_kind;
    }
    // The search starts at the root, ply 0.
    if (evaluation_kind == EvaluationKind::network) {
        network::refresh(accumulators[0], board.board);
        accumulator_ready[0] = true;
    }
}

void SearchWorker::clear_learned() {
    eval.clear();
    modern_eval.clear();
    eval_cache.clear();
}

void SearchWorker::reset_node_count() {
    nodes = 0;
    status.set_node_count(0);
}

void SearchWorker::count_node() {
    const std::uint64_t n = nodes;
    const std::int64_t node_limit = search_limits.node_limit;
    if (node_limit == SearchLimits::NoNodeLimit) {
        if ((n & ClockCheckMask) == 0 && time_checks_on && time.time_up(std::int64_t(n))) {
            status.stop_now();
            return;
        }
        nodes = n + 1;
        status.set_node_count(nodes);
        return;
    }
    if ((n & HelperCountMask) == 0)
        helper_nodes = status.helper_node_count();
    if (node_limit > std::int64_t(n + helper_nodes)) {
        nodes = n + 1;
        status.set_node_count(nodes);
    } else {
        status.stop_now();
    }
}

void SearchWorker::publish_root_best(const MoveEntry& e, int depth, int score) {
    PrincipalVariation& root_line = pv_lines[0];
    root_line.depth = depth;
    root_line.score = score;
    status.set_root_score(score);
    status.set_root_best_move(e);
    const int share = policy.new_best_stop_percent;
    if (time_checks_on && share != StylePolicy::NeverStops && time.percent_used(0) > share)
        status.stop_now();
    listener.new_best_move();
}

int SearchWorker::evaluate() {
    const std::uint64_t key = board.full_key();
    if (const std::optional<int> known = eval_cache.find(board, key))
        return *known;
    int score = 0;
    if (evaluation_kind == EvaluationKind::designed)
        score = round_half_away(eval.evaluate());
    else if (evaluation_kind == EvaluationKind::modern || modern_eval.recognises_ending())
        score = modern_eval.evaluate();
    else
        score = network_evaluation();
    eval_cache.store(board, key, score);
    return score;
}

// A network score stays a plain evaluation, below every mate score, whatever the weights.
int SearchWorker::network_evaluation() {
    const int score = network::evaluate(current_accumulator(), board.side_to_move(),
                                        pop_count(board.occupancy()));
    return std::clamp(score, -MateBound + 1, MateBound - 1);
}

const network::Accumulator& SearchWorker::current_accumulator() {
    int ready = current_ply;
    while (ready > 0 && !accumulator_ready[ready])
        --ready;
    // Only a position set without a search beginning on it lacks ply 0: refresh the ply
    // itself then.
    if (!accumulator_ready[ready]) {
        network::refresh(accumulators[current_ply], board.board);
        accumulator_ready[current_ply] = true;
        return accumulators[current_ply];
    }
    for (int p = ready; p < current_ply; ++p) {
        network::update(accumulators[p], accumulators[p + 1], child_input_change[p + 1]);
        accumulator_ready[p + 1] = true;
    }
    return accumulators[current_ply];
}

// The piece-square change of the move is kept for the child's ply, so that taking the move
// back subtracts it without computing it again.
void SearchWorker::make_child(const MoveEntry& e, bool probes_table) {
    // The child reads its table slots first thing; asking for them before the move is made
    // lets the memory answer while make runs.
    const std::uint64_t child_key = board.likely_key_after(e.move);
    eval_cache.prefetch(child_key);
    if (probes_table)
        transposition.prefetch(child_key);
    const bool designed = evaluation_kind == EvaluationKind::designed;
    // The network reads no pawn structure; the fitted evaluation does only in the rare
    // recognised endings, which are not worth a prefetch.
    if ((piece_kind(e.move.piece()) == pawn || piece_kind(e.move.capture()) == pawn)
        && evaluation_kind != EvaluationKind::network) {
        const std::uint64_t pawn_key = board.likely_pawn_key_after(e.move);
        if (designed)
            eval.prefetch_pawns(pawn_key);
        else
            modern_eval.prefetch_pawns(pawn_key);
    }
    make_move(board, e);
    // Only the designed evaluation reads the running piece-square sum.
    const TermScore delta = designed ? eval.psq_delta(e.move) : TermScore{};
    eval.pst_sum() += delta;
    ++current_ply;
    child_pst_delta[current_ply] = delta;
    if (evaluation_kind == EvaluationKind::network) {
        child_input_change[current_ply] = network::input_change(e.move);
        accumulator_ready[current_ply] = false;
    }
    lists.at(current_ply).generated = false;
}

void SearchWorker::unmake_child() {
    unmake_move(board);
    eval.pst_sum() -= child_pst_delta[current_ply];
    --current_ply;
}

namespace {

// Whether the man on the move's square could go to its target on this board, pins and
// checks aside: the path of its kind, a target not its own, and a promotion exactly when
// a pawn reaches the last rank. Castling and en passant are not asked here.
bool within_reach(const ChessPosition& board, Move m) {
    const Side us = board.side_to_move();
    const Square from = m.from();
    const Square to = m.to();
    const Piece target = board.piece_on(to);
    if (target != no_piece && piece_side(target) == us)
        return false;
    const AttackTables& attacks = *board.attacks;
    const Bitboard occupancy = board.occupancy();
    const int kind = piece_kind(m.piece());
    if (kind != pawn) {
        if (m.code() != MoveCode::normal_move)
            return false;
        const Bitboard reach = kind == knight   ? attacks.knight_attacks(from)
                               : kind == bishop ? attacks.bishop_attacks(from, occupancy)
                               : kind == rook   ? attacks.rook_attacks(from, occupancy)
                               : kind == queen  ? attacks.queen_attacks(from, occupancy)
                                                : attacks.king_attacks(from);
        return (reach & square_bb[to]) != 0;
    }
    const int up = us == white ? 8 : -8;
    if (m.code() == MoveCode::nullmove)
        return false;
    if (is_promotion(m.code()) != (rank_of(to) == (us == white ? 7 : 0)))
        return false;
    const int file_step = file_of(to) - file_of(from);
    if (target != no_piece)
        return to - from - up == file_step && (file_step == 1 || file_step == -1);
    if (to == from + up)
        return true;
    return to == from + 2 * up && rank_of(from) == (us == white ? 1 : 6)
           && board.piece_on(from + up) == no_piece;
}

}  // namespace

// The table keeps only the low 16 bits of a move. The move is given back its moving and
// captured piece from the board and must then be one of the position's legal moves, check
// bit included. A move the table holds for this very position was legal when it was
// stored, so the test changes nothing for it: only moves of another position, under a
// colliding key, are dropped. Most moves are judged by their path, pin and check alone;
// castling and en passant, rare in the table, against the generated moves.
Move SearchWorker::widen_table_move(CompactMove compact) {
    if (compact == 0)
        return Move{};
    Move m{std::uint32_t(compact)};
    const Square from = m.from();
    const Square to = m.to();
    const Piece mover = board.piece_on(from);
    const Piece target = board.piece_on(to);
    if (from == to || mover == no_piece || piece_side(mover) != board.side_to_move()
        || piece_kind(target) == king)
        return Move{};
    m.set_piece(mover);
    if (m.code() == MoveCode::castling || m.code() == MoveCode::en_passant) {
        m.set_capture(m.code() == MoveCode::castling ? no_piece
                                                     : make_piece(board.side_to_move() ^ 1, pawn));
        generate_legal_moves(table_move_context, board, table_move_legal);
        for (const MoveEntry& e : table_move_legal) {
            if (e.move == m)
                return m;
        }
        return Move{};
    }
    m.set_capture(target);
    if (!within_reach(board, m))
        return Move{};
    setup(table_move_context, board);
    if (!is_legal(table_move_context, board, m)
        || gives_check(table_move_context, board, m).gives_check() != m.gives_check())
        return Move{};
    return m;
}

}  // namespace korvane
