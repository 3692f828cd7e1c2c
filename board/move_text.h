#pragma once

// Coordinate move text: "e2e4", "e7e8q", "0000" for no move, and castling written either
// as the king's two-square step ("e1g1") or as king onto own rook ("e1h1", Chess960).

#include <string>

#include "board/chess_position.h"

namespace korvane {

// A move word from squares and a code (normal_move or a promotion code), completed from
// the board: piece, capture, en passant and castling are recognised. No legality test.
Move move_from_squares(const ChessPosition& position, Square from, Square to, MoveCode code);

std::string move_text(Move m, bool chess960);

// The legal move of the position that the text names, with its check bit, or the empty
// move when the text is malformed or names no legal move. Never throws. Accepts both
// castling notations.
Move legal_move_from_text(ChessPosition& position, const std::string& text);

}  // namespace korvane
