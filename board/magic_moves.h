#pragma once

// Bishop and rook attacks for any occupancy by multiply-and-shift hashing. The hashed index
// selects a byte, and the byte selects one of the few distinct attack sets of the square:
// about 110,000 index bytes plus about 6,300 distinct sets instead of 110,000 full sets,
// at the price of one extra dependent load.

#include <cstdint>
#include <vector>

#include "board/bitboard.h"

namespace korvane {

enum class Slider : std::uint8_t { bishop = 0, rook = 1 };

// The occupancy bits that can change a slider's attacks from s: its lines without s and
// without the last square of each ray, since a blocker there changes nothing.
Bitboard relevant_mask(Slider slider, Square s);

// Attacks found by walking each ray until it leaves the board or has taken in an occupied
// square. Slow; the tables are built from it and the offline multiplier search uses it.
Bitboard walk_attacks(Slider slider, Square s, Bitboard occupancy);

class MagicMoves {
public:
    // Builds every table; throws "MagicMoves error(1) in constructor" (bishops) or
    // "MagicMoves error(2) in constructor" (rooks) on an internal inconsistency.
    MagicMoves();

    // The square tables point into the storage vectors, so a copy must point into its own.
    MagicMoves(const MagicMoves& other);
    MagicMoves& operator=(const MagicMoves& other);
    MagicMoves(MagicMoves&&) noexcept = default;
    MagicMoves& operator=(MagicMoves&&) noexcept = default;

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
    Bitboard rook_attacks(Square s, Bitboard occupancy) const { return rook[s].attacks(occupancy); }
    Bitboard queen_attacks(Square s, Bitboard occupancy) const {
        return bishop_attacks(s, occupancy) | rook_attacks(s, occupancy);
    }

    const SquareTable& bishop_table(Square s) const { return bishop[s]; }
    const SquareTable& rook_table(Square s) const { return rook[s]; }

    // Number of index bytes of a square: 2^(64 - shift).
    static std::uint32_t index_count(const SquareTable& table) {
        return std::uint32_t(1) << (64 - table.shift);
    }

private:
    struct StorageOffsets {
        std::uint32_t index_offset;
        std::uint32_t set_offset;
    };

    void build(Slider slider, SquareTable* tables, StorageOffsets* offsets, const char* error);
    bool build_square(Slider slider, Square s, SquareTable& table, StorageOffsets& offsets);
    void point_into_storage(const StorageOffsets* offsets);

    SquareTable bishop[64];
    SquareTable rook[64];
    std::vector<std::uint8_t> index_storage;
    std::vector<Bitboard> set_storage;
};

}  // namespace korvane
