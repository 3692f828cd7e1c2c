#pragma once

#include "board/leaper_attacks.h"
#include "board/magic_moves.h"

namespace korvane {

// The attack tables positions and move generators point to: leapers, then sliders.
struct AttackTables {
    LeaperAttacks leapers;
    MagicMoves magic;

    Bitboard knight_attacks(Square s) const { return leapers.knight[s]; }
    Bitboard king_attacks(Square s) const { return leapers.king[s]; }
    Bitboard bishop_attacks(Square s, Bitboard occupancy) const {
        return magic.bishop_attacks(s, occupancy);
    }
    Bitboard rook_attacks(Square s, Bitboard occupancy) const {
        return magic.rook_attacks(s, occupancy);
    }
    Bitboard queen_attacks(Square s, Bitboard occupancy) const {
        return magic.queen_attacks(s, occupancy);
    }
};

}  // namespace korvane
