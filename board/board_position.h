#pragma once

// The placement part of a position: piece bitboards, the square array and the side to
// move. Kept apart from ChessPosition so the exchange evaluator can play captures on it
// without touching states, keys or material.
//
// Invariant: squares[] and pieces[] describe the same placement, and the three
// occupancies are the unions of pieces[1..6], pieces[9..14] and both.

#include <string>

#include "board/bitboard.h"

namespace korvane {

struct BoardPosition {
    Bitboard white_occupancy = 0;
    Bitboard black_occupancy = 0;
    Bitboard occupancy = 0;
    Bitboard pieces[PieceCodeCount] = {};  // [0] stays empty, [7] and [8] are never set
    Piece squares[64] = {};
    Side side_to_move = white;

    // Empty board, white to move.
    void clear();

    // Placement and side fields of a FEN text; throws std::logic_error on bad placement.
    // On a throw the pieces read before the bad character stay on the board.
    void fen(const std::string& text);

    void put_piece(Piece p, Square s) {
        pieces[p] |= square_bb[s];
        squares[s] = p;
    }
    void remove_piece(Piece p, Square s) {
        pieces[p] &= ~square_bb[s];  // a clear, not a toggle: code 0 must stay empty
        squares[s] = no_piece;
    }
    void recompute_occupancies() {
        white_occupancy = pieces[1] | pieces[2] | pieces[3] | pieces[4] | pieces[5] | pieces[6];
        black_occupancy =
            pieces[9] | pieces[10] | pieces[11] | pieces[12] | pieces[13] | pieces[14];
        occupancy = white_occupancy | black_occupancy;
    }

    Bitboard occupancy_of(Side side) const {
        return side == white ? white_occupancy : black_occupancy;
    }
    Square king_square(Side side) const { return lowest_square(pieces[make_piece(side, king)]); }

private:
    void place_checked(Piece p, Square s);
};

}  // namespace korvane
