#pragma once

// The placement field of FEN text and its piece letters. BoardPosition::fen reads the
// field; any square array is written by the one writer here, so that a position's own FEN,
// the text the endgame tables are looked up by and the FEN of a table's working position
// come out alike, letter for letter.

#include <string>

#include "board/types.h"

namespace korvane {

// Upper case for white, lower case for black; a blank for no piece and the unused codes.
constexpr char piece_letter(Piece p) { return " PNBRQK  pnbrqk"[p]; }

// The piece a letter stands for; no_piece for any other character.
Piece piece_from_letter(char c);

// Rank 8 first, each from file a to h, a digit for each run of empty squares; squares[0]
// is a1.
std::string fen_placement(const Piece (&squares)[64]);

}  // namespace korvane
