#pragma once

#include "board/bitboard.h"

namespace korvane {

// Knight and king attack sets by square. Pawn attacks need no table: they are shifts.
struct LeaperAttacks {
    Bitboard knight[64];
    Bitboard king[64];

    LeaperAttacks();
};

}  // namespace korvane
