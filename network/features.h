#pragma once

// The network's inputs: one for every (man, square) pair, seen from each side in turn.
//
// Seen from side `view`, a man of that side on square s is input
//     64 * (kind - 1) + s'
// and a man of the other side is that plus 384, where s' is s for White's view and s mirrored
// top to bottom (s ^ 56) for Black's: each side sees the board as if it played up the
// board, so both halves of the network use one set of weights. The trainer and the engine
// both index through this header, so the two cannot disagree on it.

#include <cstdint>

#include "board/types.h"

namespace korvane::network {

inline constexpr int InputCount = 768;
// At most 32 men are on the board, so at most 32 inputs are active per view.
inline constexpr int MaxActiveInputs = 32;

constexpr int input_index(Side view, Piece piece, Square square) {
    const int relative = piece_side(piece) == view ? 0 : 384;
    const int seen = view == white ? int(square) : int(square) ^ 56;
    return relative + 64 * (piece_kind(piece) - 1) + seen;
}

}  // namespace korvane::network
