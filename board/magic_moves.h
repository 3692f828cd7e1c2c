#pragma once

// Bishop and rook attacks for any occupancy by multiply-and-shift hashing. The hashed index
// selects a byte, and the byte selects one of the few distinct attack sets of the square:
// about 110,000 index bytes plus about 6,300 distinct sets instead of 110,000 full sets,
// at the price of one extra dependent load.

#include <cstdint>
#include <vector>

#include "board/bitboard.h"

namespace korvane {

class MagicMoves {
public:
    // Builds every table; throws "MagicMoves error(1) in constructor" (bishops) or
    // "MagicMoves error(2) in constructor" (rooks) on an internal inconsistency.
    MagicMoves();

    struct SquareTable {
        Bitboard mask;
        std::uint64_t magic;
        unsigned shift;
        const std::uint8_t* index_bytes;
        const Bitboard* attack_sets;
        int attack_set_count;

        Bitboard attacks(Bitboard occupancy) const {
            const std::uint64_t index = ((occupancy & mask) * magic) >> (shift & 63);
            return attack_sets[index_bytes[index]];
        }
    };

    Bitboard bishop_attacks(Square s, Bitboard occupancy) const {
        return bishop[s].attacks(occupancy);
    }
    Bitboard rook_attacks(Square s, Bitboard occupancy) const {
        return rook[s].attacks(occupancy);
    }
    Bitboard queen_attacks(Square s, Bitboard occupancy) const {
        return bishop_attacks(s, occupancy) | rook_attacks(s, occupancy);
    }

    const SquareTable& bishop_table(Square s) const { return bishop[s]; }
    const SquareTable& rook_table(Square s) const { return rook[s]; }

private:
    SquareTable bishop[64];
    SquareTable rook[64];
    std::vector<std::uint8_t> index_storage;
    std::vector<Bitboard> set_storage;
};

}  // namespace korvane
