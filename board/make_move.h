#pragma once

// Making and taking back moves on a ChessPosition (a stack, no copies), and the
// repetition test. make_move trusts its move: only moves from the generator, or moves
// checked against it, may be made.

#include "board/chess_position.h"

namespace korvane {

// Where castling puts the king and the rook. The move names the king's square and the
// rook's; the side is decided by the rook standing towards the h-file (from < to), so every
// Chess960 arrangement maps onto the standard destination squares.
struct CastlingSquares {
    Square king_to;
    Square rook_to;
};

constexpr CastlingSquares castling_squares(Square king_from, Square rook_from) {
    const Square base = king_from & 56;
    return king_from < rook_from ? CastlingSquares{base + 6, base + 5}
                                 : CastlingSquares{base + 2, base + 3};
}

// The square of the pawn an en-passant capture to `to` takes.
constexpr Square en_passant_victim(Square to, Side capturing_side) {
    return to + 8 - 16 * capturing_side;
}

// Change the placement only (pieces, square array, occupancies, side to move). The
// exchange evaluator plays captures with these alone.
void board_make(BoardPosition& board, Move m);
void board_unmake(BoardPosition& board, Move m);

// The entry 0 makes the null move. The whole entry is kept in the new state.
void make_move(ChessPosition& position, MoveEntry entry);
inline void make_move(ChessPosition& position, Move m) { make_move(position, MoveEntry{m, 0}); }
void unmake_move(ChessPosition& position);

// True when the current key already occurs in the key history since the last
// irreversible move.
bool is_repetition(const ChessPosition& position);

// The fifty-move rule: once a hundred half-moves have passed without a capture or a pawn
// move, the game may be claimed drawn.
inline constexpr int FiftyMoveRulePlies = 100;
inline bool is_fifty_move_draw(const ChessPosition& position) {
    return position.halfmove_clock() >= FiftyMoveRulePlies;
}

}  // namespace korvane
