#pragma once

// Random values from which position keys are built. The position key equals the key of
// the Polyglot opening-book format, so one number indexes the book, the transposition
// table and the repetition history.

#include <cstdint>

#include "board/types.h"

namespace korvane {

inline constexpr int PolyglotRandomCount = 781;
extern const std::uint64_t PolyglotRandom64[PolyglotRandomCount];

// Index of each castling value in KeyTables::castling.
enum CastlingKeyIndex : int {
    white_h_side_key = 0,
    white_a_side_key = 1,
    black_h_side_key = 2,
    black_a_side_key = 3,
};

struct KeyTables {
    // [piece code][square]; codes 0, 7 and 8 are zero so that "no piece" needs no test.
    std::uint64_t piece_square[PieceCodeCount][64];
    // Equal to piece_square for the two pawn codes, zero for everything else.
    std::uint64_t pawn_square[PieceCodeCount][64];
    std::uint64_t castling[4];
    std::uint64_t en_passant[8];  // by file
    std::uint64_t side;           // applied when white is to move

    KeyTables();
};

}  // namespace korvane
