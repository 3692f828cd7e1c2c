#pragma once

// Piece-square tables in eval units, indexed [piece code][square], one per game phase. Black
// rows are the negated rank mirrors of the white rows, so a sum over the board is already
// from White's point of view and the start position sums to zero. Row 0 (empty square) is
// zero so a board sum needs no emptiness test.

#include <array>
#include <cstdint>

#include "board/types.h"
#include "evaluation/eval_params.h"

namespace korvane {

struct PieceSquareTables {
    using Table = std::array<std::array<std::int32_t, 64>, PieceCodeCount>;

    Table mg{};
    Table eg{};

    // Rebuilds both tables from the weights. Idempotent.
    void expand(const EvalParams& params);

    // Sum over a board of 64 piece codes.
    TermScore board_sum(const Piece* board) const;
};

namespace pst_detail {

// t[added][to] - t[removed][from] - t[captured][captured_on] in both tables at once; the
// three lookups per table are the whole cost of a move's piece-square change.
inline TermScore exchange_delta(const PieceSquareTables& t,
                                Piece added,
                                Square to,
                                Piece removed,
                                Square from,
                                Piece captured,
                                Square captured_on) {
    return {t.mg[added][to] - t.mg[removed][from] - t.mg[captured][captured_on],
            t.eg[added][to] - t.eg[removed][from] - t.eg[captured][captured_on]};
}

// King and rook both move: from the king's square and the rook's square (`to`) onto the
// squares of the castled position on the back rank.
inline TermScore castling_delta(const PieceSquareTables& t,
                                Piece king_piece,
                                Square from,
                                Square to) {
    const Side side = piece_side(king_piece);
    const Piece king_code = make_piece(side, king);
    const Piece rook_code = make_piece(side, rook);
    const Square back = side == white ? 0 : 56;
    const bool h_side = to > from;
    const Square king_to = back + (h_side ? 6 : 2);
    const Square rook_to = back + (h_side ? 5 : 3);
    return {t.mg[king_code][king_to] + t.mg[rook_code][rook_to] - t.mg[king_code][from]
                - t.mg[rook_code][to],
            t.eg[king_code][king_to] + t.eg[rook_code][rook_to] - t.eg[king_code][from]
                - t.eg[rook_code][to]};
}

}  // namespace pst_detail

// psq_delta of a move known to be a normal move (code 1), without the dispatch on the code.
inline TermScore normal_move_delta(const PieceSquareTables& tables, Move m) {
    const Square from = Square(m.word >> 6 & 63);
    const Square to = Square(m.word & 63);
    return pst_detail::exchange_delta(tables, m.piece(), to, m.piece(), from, m.capture(), to);
}

// normal_move_delta of a move that also captures nothing: the empty square's row is zero, so
// the mover's two entries per table are the whole change.
inline TermScore quiet_move_delta(const PieceSquareTables& tables, Move m) {
    const Square from = Square(m.word >> 6 & 63);
    const Square to = Square(m.word & 63);
    const Piece p = m.piece();
    return {tables.mg[p][to] - tables.mg[p][from], tables.eg[p][to] - tables.eg[p][from]};
}

// The change of the running piece-square sum that making m causes, from White's point of
// view; the search adds it on make and subtracts it on unmake. Inline: the search needs it
// for every move it makes and every quiet move it orders.
inline TermScore psq_delta(const PieceSquareTables& tables, Move m) {
    if (m.is_null())
        return {};
    const Square from = m.from();
    const Square to = m.to();
    const Piece piece = m.piece();
    const Piece captured = m.capture();
    switch (m.code()) {
    case MoveCode::nullmove: return {};
    case MoveCode::normal_move:
        return pst_detail::exchange_delta(tables, piece, to, piece, from, captured, to);
    case MoveCode::promo_queen:
    case MoveCode::promo_rook:
    case MoveCode::promo_bishop:
    case MoveCode::promo_knight: {
        const Side side = to > 55 ? white : black;
        const Piece promoted = make_piece(side, 6 - int(m.code()) + 1);
        return pst_detail::exchange_delta(tables, promoted, to, piece, from, captured, to);
    }
    case MoveCode::castling: return pst_detail::castling_delta(tables, piece, from, to);
    case MoveCode::en_passant:
        return pst_detail::exchange_delta(tables, piece, to, piece, from, captured, to ^ 8);
    }
    return {};
}

}  // namespace korvane
