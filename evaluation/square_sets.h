#pragma once

// The square sets and small tables only the evaluation reads: the concentric rings that
// shape the piece-square tables and the king terms, the corner sets of the mating
// recognisers, king distances, directional shifts and fills, and pawn islands per file mask.
// All are compile-time constants, so they exist before any position does.

#include <array>
#include <cstdint>

#include "board/bitboard.h"

namespace korvane {

inline constexpr Bitboard Centre16 =
    (FileC | FileD | FileE | FileF) & (Rank3 | Rank4 | Rank5 | Rank6);
inline constexpr Bitboard Ring3 = Centre16 & ~Centre4;
inline constexpr Bitboard Ring2 = ~(Centre16 | EdgeSquares);
inline constexpr Bitboard UpperHalf = Rank5 | Rank6 | Rank7 | Rank8;
inline constexpr Bitboard CornerSquares = (FileA | FileH) & (Rank1 | Rank8);
inline constexpr Bitboard LightCorners = (FileH & Rank1) | (FileA & Rank8);
inline constexpr Bitboard DarkCorners = (FileA & Rank1) | (FileH & Rank8);

// c2 f2 b3 g3 b6 g6 c7 f7: a knight's jump off the centre. With Centre16 they are the squares
// from which a king best supports a two-bishop mate.
inline constexpr Bitboard KnightRingSquares =
    ((FileC | FileF) & (Rank2 | Rank7)) | ((FileB | FileG) & (Rank3 | Rank6));

// d1-f2 and d7-f8: a king here without castling rights has nowhere safe to go.
inline constexpr Bitboard WhiteKingCentre = (FileD | FileE | FileF) & (Rank1 | Rank2);
inline constexpr Bitboard BlackKingCentre = (FileD | FileE | FileF) & (Rank7 | Rank8);

static_assert(pop_count(Ring2) == 20 && pop_count(Ring3) == 12 && pop_count(Centre16) == 16);
static_assert((Centre16 & Ring2) == 0 && (Centre16 | Ring2 | EdgeSquares) == ~Bitboard(0));

constexpr Bitboard shift_north(Bitboard b) { return b << 8; }
constexpr Bitboard shift_south(Bitboard b) { return b >> 8; }
constexpr Bitboard shift_east(Bitboard b) { return (b & NotFileH) << 1; }
constexpr Bitboard shift_west(Bitboard b) { return (b & NotFileA) >> 1; }
constexpr Bitboard shift_sideways(Bitboard b) { return shift_east(b) | shift_west(b); }

constexpr Bitboard white_pawn_attacks(Bitboard pawns) { return shift_north(shift_sideways(pawns)); }
constexpr Bitboard black_pawn_attacks(Bitboard pawns) { return shift_south(shift_sideways(pawns)); }

// The set with every square north (south) of its members added, the members included.
constexpr Bitboard fill_north(Bitboard b) {
    b |= b << 8;
    b |= b << 16;
    b |= b << 32;
    return b;
}
constexpr Bitboard fill_south(Bitboard b) {
    b |= b >> 8;
    b |= b >> 16;
    b |= b >> 32;
    return b;
}
constexpr Bitboard fill_files(Bitboard b) { return fill_north(fill_south(b)); }

// The 3 x 3 block around the squares of b, cut at the board edge; empty for an empty set.
constexpr Bitboard king_zone(Bitboard b) {
    const Bitboard row = b | shift_sideways(b);
    return row | shift_north(row) | shift_south(row);
}

// Number of king steps between two squares.
inline constexpr auto SquareDistance = [] {
    std::array<std::array<std::uint8_t, 64>, 64> table{};
    for (int a = 0; a < 64; ++a) {
        for (int b = 0; b < 64; ++b) {
            const int files =
                file_of(a) > file_of(b) ? file_of(a) - file_of(b) : file_of(b) - file_of(a);
            const int ranks =
                rank_of(a) > rank_of(b) ? rank_of(a) - rank_of(b) : rank_of(b) - rank_of(a);
            table[a][b] = std::uint8_t(files > ranks ? files : ranks);
        }
    }
    return table;
}();

constexpr int square_distance(Square a, Square b) { return SquareDistance[a][b]; }

// The squares at most d king steps from s, for d from 0 (s alone) to 7 (the whole board).
inline constexpr auto SquaresWithin = [] {
    std::array<std::array<Bitboard, 8>, 64> table{};
    for (int s = 0; s < 64; ++s) {
        for (int d = 0; d < 8; ++d) {
            for (int t = 0; t < 64; ++t) {
                if (SquareDistance[s][t] <= d)
                    table[s][d] |= square_bb[t];
            }
        }
    }
    return table;
}();

// The smallest distance from s to a square of the set, or `limit` when the set is empty or
// every member is farther away. The squares around s are searched outwards, which for
// the near sets the king terms ask about takes fewer steps than visiting every member.
constexpr int nearest_distance(Square s, Bitboard set, int limit) {
    for (int d = 0; d < limit && d < 8; ++d) {
        if (set & SquaresWithin[s][d])
            return d;
    }
    return limit;
}

// Runs of consecutive occupied files in an 8-bit file mask.
inline constexpr auto PawnIslands = [] {
    std::array<std::uint8_t, 256> table{};
    for (int mask = 0; mask < 256; ++mask) {
        int islands = 0;
        for (int file = 0; file < 8; ++file)
            if ((mask >> file & 1) && (file == 0 || !(mask >> (file - 1) & 1)))
                ++islands;
        table[mask] = std::uint8_t(islands);
    }
    return table;
}();

// Bit f set when file f holds a member of b.
constexpr unsigned file_mask(Bitboard b) { return unsigned(fill_south(b) & Rank1); }

// The square with ranks mirrored (a1 <-> a8); colours swap with it.
constexpr Square flip_rank(Square s) { return s ^ 56; }
// The square with files mirrored (a1 <-> h1).
constexpr Square flip_file(Square s) { return s ^ 7; }

}  // namespace korvane
