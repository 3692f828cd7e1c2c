#include "tree_search/analysis.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "board/make_move.h"

namespace korvane {

namespace {

// Reading the clock costs far more than a node, so the hard time limit is looked at only
// when the low 14 bits of the node count are zero: every 16,384 nodes.
constexpr std::uint64_t ClockCheckMask = (std::uint64_t(1) << 14) - 1;

// Room for the deepest line a search can make on top of the game, so that making moves in
// the search never has to grow the position's stacks: main-search plies, the quiescence
// plies below them and a null move or two.
constexpr std::size_t SearchLineRoom = 160;

std::atomic<int> analyses_built{0};

// Halves round away from zero, as std::lround does, without the library call. The
// fraction x - trunc(x) is exact in double arithmetic; evaluations stay far inside int.
int round_half_away(double x) {
    const int whole = int(x);
    const double fraction = x - double(whole);
    return whole + int(fraction >= 0.5) - int(fraction <= -0.5);
}

}  // namespace

Analysis::Analysis(ChessPosition& game_position, SharedTables& shared, SearchListener& heard_by)
    : board(game_position),
      tables(shared),
      transposition(shared.transposition),
      time(shared.time),
      listener(heard_by),
      eval(game_position),
      modern_eval(game_position),
      move_ordering(game_position, shared.transposition, eval.pst()),
      generator(game_position),
      root_tables(*game_position.attacks, shared.transposition, shared.time),
      pv_lines(std::make_unique<PrincipalVariation[]>(PvRecords)),
      modern(*this),
      identity(++analyses_built) {
    transposition.clear();
}

void Analysis::set_limits(SearchLimits limits) {
    std::vector<Move> root_moves;
    MoveList legal;
    generate_legal_moves(generator, board, legal);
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
    board.states.reserve(board.states.size() + SearchLineRoom);
    board.key_history.reserve(board.key_history.size() + 2 * SearchLineRoom);
    status.reset_to_idle();
    eval.reset_position();
    time.set_white_to_move(board.side_to_move() == white);
}

void Analysis::clear_learned() {
    transposition.make_resident();
    transposition.clear();
    move_ordering.clear_histories();
    modern.clear();
    eval.clear();
    modern_eval.clear();
    eval_cache.clear();
}

void Analysis::count_node() {
    const std::uint64_t n = status.node_count();
    const std::int64_t node_limit = search_limits.node_limit;
    if (node_limit == SearchLimits::NoNodeLimit) {
        if ((n & ClockCheckMask) == 0 && time_checks_on && time.time_up(std::int64_t(n))) {
            status.stop_now();
            return;
        }
        // Only this thread writes the count, so a plain store after the load is exact.
        status.set_node_count(n + 1);
        return;
    }
    if (node_limit > std::int64_t(n))
        status.set_node_count(n + 1);
    else
        status.stop_now();
}

void Analysis::run_search() {
    listener.record_state([this] { status.mark_running(); });
    think();
    listener.record_state([this] { status.mark_ended(time.is_infinite() || time.is_pondering()); });
    listener.search_finished();
}

int Analysis::rounded_evaluation() {
    const std::uint64_t key = board.full_key();
    if (const std::optional<int> known = eval_cache.find(board, key))
        return *known;
    const int score = modern_style ? modern_eval.evaluate() : round_half_away(eval.evaluate());
    eval_cache.store(board, key, score);
    return score;
}

// The piece-square change of the move is kept for the child's ply, so that taking the move
// back subtracts it without computing it again.
void Analysis::make_child(const MoveEntry& e, bool probes_table) {
    // The child reads its table slots first thing; asking for them before the move is made
    // lets the memory answer while make runs.
    const std::uint64_t child_key = board.likely_key_after(e.move);
    eval_cache.prefetch(child_key);
    if (probes_table)
        transposition.prefetch(child_key);
    if (piece_kind(e.move.piece()) == pawn || piece_kind(e.move.capture()) == pawn) {
        const std::uint64_t pawn_key = board.likely_pawn_key_after(e.move);
        if (modern_style)
            modern_eval.prefetch_pawns(pawn_key);
        else
            eval.prefetch_pawns(pawn_key);
    }
    make_move(board, e);
    // Only the designed evaluation reads the running piece-square sum.
    const TermScore delta = modern_style ? TermScore{} : eval.psq_delta(e.move);
    eval.pst_sum() += delta;
    ++ply;
    child_pst_delta[ply] = delta;
    move_ordering.ply_list(ply).generated = false;
}

void Analysis::unmake_child() {
    unmake_move(board);
    eval.pst_sum() -= child_pst_delta[ply];
    --ply;
}

// The table keeps only the low 16 bits of a move. Before the move is compared with the
// generated ones it is checked against the board (a move of the side to move, onto no king)
// and given back its moving and captured piece.
Move Analysis::widen_table_move(CompactMove compact) const {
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
    if (m.code() == MoveCode::castling)
        m.set_capture(no_piece);
    else if (m.code() == MoveCode::en_passant)
        m.set_capture(make_piece(board.side_to_move() ^ 1, pawn));
    else
        m.set_capture(target);
    return m;
}

}  // namespace korvane
