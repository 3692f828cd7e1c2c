#include "tree_search/classic/move_ordering.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "board/make_move.h"
#include "platform/prefetch.h"
#include "tree_search/see.h"

namespace korvane {

namespace {

constexpr std::int64_t PhaseRange = 1024;
// The blended piece-square gain is in eval units times the phase range; this brings it
// back to centipawns.
constexpr std::int64_t QuietGainDivisor = 10'000 * 1024;
constexpr int AgeingDivisor = 8;

// The counters may run past 32 bits in very long searches; they stop at the edge instead
// of wrapping round to the other sign.
std::int32_t clamp_to_int32(std::int64_t value) {
    constexpr std::int64_t Low = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t High = std::numeric_limits<std::int32_t>::max();
    return std::int32_t(std::clamp(value, Low, High));
}

void add_clamped(std::int32_t& counter, std::int64_t delta) {
    counter = clamp_to_int32(std::int64_t(counter) + delta);
}

// 2^(depth mod 32) in 24 bits: deep cutoffs (depths 24 to 31) reward nothing, and the
// doubling starts again from depth 32.
std::int32_t cutoff_bonus(int depth) {
    constexpr std::uint32_t BonusMask = 0xFFFFFF;
    return std::int32_t((std::uint32_t(1) << (unsigned(depth) & 31)) & BonusMask);
}

// The destination bits of a move word. Unlike Move::to, the empty move reads square 0, so a
// counter index is always inside its table.
Square destination(Move m) { return Square(m.word & 63); }

// The picker's order as one number: a lower key is a better entry (a lower category, or
// the same category and a higher score), so that one comparison decides. Scores differ by
// less than 2^32, one category step.
std::int64_t order_key(const MoveEntry& entry) {
    return std::int64_t(entry.move.word >> 24) * (std::int64_t(1) << 32) - entry.score;
}

}  // namespace

namespace {

std::int32_t blended_gain(TermScore delta, Move m, std::uint32_t phase) {
    const std::int64_t blended = delta.mg * (PhaseRange - phase) + delta.eg * std::int64_t(phase);
    const std::int64_t gain = blended / QuietGainDivisor;
    return clamp_to_int32(piece_side(m.piece()) == black ? -gain : gain);
}

}  // namespace

std::int32_t quiet_gain(const PieceSquareTables& tables, Move m, std::uint32_t phase) {
    return blended_gain(psq_delta(tables, m), m, phase);
}

MoveOrdering::MoveOrdering(ChessPosition& p,
                           const TranspositionTable& table,
                           const PieceSquareTables& tables,
                           PlyLists& ply_lists)
    : position(p),
      transposition(table),
      pst(tables),
      lists(ply_lists),
      continuation_table(std::make_unique<std::int32_t[]>(ContinuationSize)) {}

Move MoveOrdering::earlier_move(int back) const {
    const std::size_t records = position.states.size();
    if (records < std::size_t(back))
        return Move{};
    return position.states[records - std::size_t(back)].move.move;
}

void MoveOrdering::order_moves(int ply, int depth, Move table_move) {
    PlyMoveList& moves = ply_list(ply);
    MoveList& list = moves.list;
    // A single move is handed out without a comparison, so it needs no key.
    if (list.count < 2)
        return;
    const QuietContext quiet = quiet_context();
    // The quiet moves will each look up the position they lead to; starting every load at
    // once lets the memory serve them side by side.
    if (depth >= MateAttackMinDepth) {
        for (const MoveEntry& entry : list) {
            const Move m = entry.move;
            if (m.capture() == no_piece && m.code() == MoveCode::normal_move)
                transposition.prefetch(position.likely_key_after(m));
        }
    }
    for (MoveEntry& entry : list) {
        Move& m = entry.move;
        m.set_xcode(xmove_t::xnormal_move);
        xmove_t category;
        if (!table_move.is_null() && m == table_move)
            category = xmove_t::hashtable_move;
        else if (m.capture() != no_piece)
            category = capture_category(m);
        else if (m.code() == MoveCode::normal_move)
            category = quiet_category(entry, ply, depth, quiet);
        else
            category = special_category(m);
        m.set_xcode(category);
    }
    for (int i = 0; i < list.count; ++i)
        moves.keys[i] = order_key(list.entries[i]);
}

// A capture of a piece worth at least the capturer cannot lose material; only the others
// need the exchange evaluated.
xmove_t MoveOrdering::capture_category(Move m) {
    const int victim = piece_abs_value(m.capture());
    const int attacker = piece_abs_value(m.piece());
    if (victim < attacker && see_move(position, m) < 0)
        return xmove_t::losing_capture;
    return xmove_t::good_capture;
}

xmove_t MoveOrdering::quiet_category(MoveEntry& entry,
                                     int ply,
                                     int depth,
                                     const QuietContext& quiet) {
    const Move m = entry.move;
    if (ply < KillerPlies) {
        const MoveEntry* node_killers = killer_slots[std::size_t(ply)];
        if (m == node_killers[0].move || m == node_killers[1].move)
            return xmove_t::killer;
    }
    if (m.gives_check())
        return xmove_t::checking_move;
    entry.score = quiet_score(m, quiet);
    if (depth >= MateAttackMinDepth && leads_to_risky_position(m))
        return xmove_t::mate_attack;
    return xmove_t::historical_move;
}

xmove_t MoveOrdering::special_category(Move m) {
    if (m.code() == MoveCode::castling)
        return xmove_t::castle;
    if (m.code() == MoveCode::promo_queen && see_move(position, m) >= 0)
        return xmove_t::promotion;
    return xmove_t::xnormal_move;
}

// What every quiet move of a node reads alike: the phase and the continuation rows of the
// two earlier moves. Making and taking back moves while the node is ordered restores all of
// them, so they are looked up once per node.
MoveOrdering::QuietContext MoveOrdering::quiet_context() const {
    QuietContext quiet;
    quiet.phase = position.phase();
    const Move reply_to = earlier_move(1);
    if (!reply_to.is_null())
        quiet.reply_row = continuation_row(reply_to);
    const Move own_previous = earlier_move(2);
    if (!own_previous.is_null())
        quiet.own_row = continuation_row(own_previous);
    prefetch_mover_block(quiet.reply_row);
    prefetch_mover_block(quiet.own_row);
    return quiet;
}

// The quiet moves of a node read their counters from the block of the side to move's six
// piece codes in each row: 1536 bytes, which are requested all at once here rather than one
// miss at a time as the moves are scored.
void MoveOrdering::prefetch_mover_block(const std::int32_t* row) const {
    if (!row)
        return;
    constexpr int IntsPerLine = 16;
    const std::int32_t* block = row + std::size_t(make_piece(position.side_to_move(), pawn)) * 64;
    for (int i = 0; i < 6 * 64; i += IntsPerLine)
        prefetch(block + i);
}

const std::int32_t* MoveOrdering::continuation_row(Move earlier) const {
    return continuation_table.get()
           + continuation_index(earlier.piece(), destination(earlier), no_piece, 0);
}

inline std::int32_t MoveOrdering::quiet_score(Move m, const QuietContext& quiet) const {
    const Piece p = m.piece();
    const Square to = destination(m);
    const std::size_t column = continuation_index(no_piece, 0, p, to);
    // Only normal moves that capture nothing are scored here, so the piece-square change
    // needs no dispatch on the move code and no captured man; it is the same as quiet_gain's.
    std::int64_t score = blended_gain(quiet_move_delta(pst, m), m, quiet.phase);
    score += history_table[p][to];
    if (quiet.reply_row)
        score += quiet.reply_row[column];
    if (quiet.own_row)
        score += quiet.own_row[column];
    return clamp_to_int32(score);
}

// The search marks a position risky when only one reply holds it; a quiet move into such a
// position is likely the attack that made it so.
bool MoveOrdering::leads_to_risky_position(Move m) {
    std::uint64_t key = position.known_key_after_quiet(m);
    if (key == 0) {
        make_move(position, m);
        key = position.full_key();
        unmake_move(position);
    }
    const std::optional<HashData> found = transposition.probe(key);
    return found && found->is_risky();
}

void MoveOrdering::adjust_continuation(Move earlier, int ply, Move cutoff, std::int32_t bonus) {
    const Piece earlier_piece = earlier.piece();
    const Square earlier_to = destination(earlier);
    add_clamped(continuation_table[continuation_index(earlier_piece, earlier_to, cutoff.piece(),
                                                      destination(cutoff))],
                bonus);
    const MoveList& list = ply_list(ply).list;
    for (int i = 0; i < list.count && !(list.entries[i].move == cutoff); ++i) {
        const Move tried = list.entries[i].move;
        add_clamped(continuation_table[continuation_index(earlier_piece, earlier_to, tried.piece(),
                                                          destination(tried))],
                    -std::int64_t(bonus));
    }
}

void MoveOrdering::reward_quiet_cutoff(int ply, MoveEntry cutoff, int depth) {
    const Move c = cutoff.move;
    const std::int32_t bonus = cutoff_bonus(depth);
    const Move reply_to = earlier_move(1);
    if (!reply_to.is_null()) {
        adjust_continuation(reply_to, ply, c, bonus);
        const Move own_previous = earlier_move(2);
        if (!own_previous.is_null())
            adjust_continuation(own_previous, ply, c, bonus);
    }

    add_clamped(history_table[c.piece()][destination(c)], bonus);
    const MoveList& list = ply_list(ply).list;
    for (int i = 0; i < list.count && !(list.entries[i].move == c); ++i) {
        const Move tried = list.entries[i].move;
        add_clamped(history_table[tried.piece()][destination(tried)], -std::int64_t(bonus));
    }

    if (ply < KillerPlies) {
        MoveEntry* node_killers = killer_slots[std::size_t(ply)];
        if (!(c == node_killers[0].move)) {
            node_killers[1] = node_killers[0];
            node_killers[0] = cutoff;
        }
    }
}

void MoveOrdering::age_histories() {
    for (auto& row : history_table) {
        for (std::int32_t& counter : row)
            counter /= AgeingDivisor;
    }
    for (std::size_t i = 0; i < ContinuationSize; ++i)
        continuation_table[i] /= AgeingDivisor;
}

void MoveOrdering::clear_killers() {
    for (auto& pair : killer_slots)
        pair[0] = pair[1] = MoveEntry{};
}

void MoveOrdering::clear_histories() {
    clear_killers();
    for (auto& row : history_table) {
        for (std::int32_t& counter : row)
            counter = 0;
    }
    std::fill_n(continuation_table.get(), ContinuationSize, 0);
}

}  // namespace korvane
