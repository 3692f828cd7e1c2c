#pragma once

#include "board/bitboard.h"

namespace korvane {

// Lines through a square and the squares between two squares, for pin, check and
// castling tests.
struct LineTables {
    Bitboard rook_lines[64];    // rank and file through s, minus s
    Bitboard bishop_lines[64];  // both diagonals through s, minus s
    Bitboard queen_lines[64];
    Bitboard between[64][64];       // strictly between aligned squares, else empty
    Bitboard line_segment[64][64];  // between plus both end squares, for every pair

    LineTables();
};

}  // namespace korvane
