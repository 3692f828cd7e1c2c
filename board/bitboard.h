#pragma once

// Square sets in one 64-bit word (bit s = square s) and the few operations on them.
// Bit scan and population count use only multiplications, shifts, masks and a 128-byte
// table, so the same code runs unchanged on 32-bit x86 and for every target; "no square"
// (64) flows through the hot loops without a branch because square_bb[64] is empty and the
// bit scan of the empty set is 64.

#include <array>
#include <cstdint>

#include "board/types.h"

namespace korvane {

using Bitboard = std::uint64_t;

namespace detail {

inline constexpr std::uint64_t BitScanMagic = 0x0DB8F3FB14C8C21DULL;

constexpr std::array<Bitboard, 65> make_square_bb() {
    std::array<Bitboard, 65> table{};
    for (int s = 0; s < 64; ++s)
        table[s] = Bitboard(1) << s;
    table[64] = 0;
    return table;
}

constexpr std::array<std::int8_t, 128> make_bit_scan_table() {
    std::array<std::int8_t, 128> table{};
    for (int s = 0; s < 64; ++s)
        table[(BitScanMagic << s) >> 57] = std::int8_t(s);
    table[0] = 64;
    return table;
}

}  // namespace detail

inline constexpr std::array<Bitboard, 65> square_bb = detail::make_square_bb();
inline constexpr std::array<std::int8_t, 128> BitScanTable = detail::make_bit_scan_table();

// Lowest set square; 64 for the empty set.
constexpr Square lowest_square(Bitboard b) {
    const Bitboard lowest = b & (0 - b);
    return BitScanTable[(lowest * detail::BitScanMagic) >> 57];
}

constexpr Bitboard clear_lowest(Bitboard b) { return b & (b - 1); }

constexpr int pop_count(Bitboard x) {
    x = x - ((x >> 1) & 0x5555555555555555ULL);
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return int((x * 0x0101010101010101ULL) >> 56);
}

// The same for sets of at most 15 squares (a king's surroundings, a minor piece's or a rook's
// moves), one step shorter: every partial sum of the bytes' counts then fits in four bits.
constexpr int pop_count_max15(Bitboard x) {
    x = x - ((x >> 1) & 0x5555555555555555ULL);
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    return int((x * 0x1111111111111111ULL) >> 60);
}

constexpr bool more_than_one(Bitboard b) { return (b & (b - 1)) != 0; }

// Take the lowest square out of b and return it; for loops over the squares of a set.
constexpr Square pop_lowest(Bitboard& b) {
    const Square s = lowest_square(b);
    b &= b - 1;
    return s;
}

inline constexpr Bitboard FileA = 0x0101010101010101ULL;
inline constexpr Bitboard FileB = FileA << 1;
inline constexpr Bitboard FileC = FileA << 2;
inline constexpr Bitboard FileD = FileA << 3;
inline constexpr Bitboard FileE = FileA << 4;
inline constexpr Bitboard FileF = FileA << 5;
inline constexpr Bitboard FileG = FileA << 6;
inline constexpr Bitboard FileH = FileA << 7;

inline constexpr Bitboard Rank1 = 0xFFULL;
inline constexpr Bitboard Rank2 = Rank1 << 8;
inline constexpr Bitboard Rank3 = Rank1 << 16;
inline constexpr Bitboard Rank4 = Rank1 << 24;
inline constexpr Bitboard Rank5 = Rank1 << 32;
inline constexpr Bitboard Rank6 = Rank1 << 40;
inline constexpr Bitboard Rank7 = Rank1 << 48;
inline constexpr Bitboard Rank8 = Rank1 << 56;

inline constexpr Bitboard NotFileA = ~FileA;
inline constexpr Bitboard NotFileH = ~FileH;
inline constexpr Bitboard FilesAB = FileA | FileB;
inline constexpr Bitboard FilesGH = FileG | FileH;
inline constexpr Bitboard NotFilesAB = ~FilesAB;
inline constexpr Bitboard NotFilesGH = ~FilesGH;
inline constexpr Bitboard Ranks18 = Rank1 | Rank8;
inline constexpr Bitboard FilesAH = FileA | FileH;
inline constexpr Bitboard EdgeSquares = FileA | FileH | Rank1 | Rank8;
inline constexpr Bitboard Centre4 = 0x0000001818000000ULL;
inline constexpr Bitboard LightSquares = 0x55AA55AA55AA55AAULL;
inline constexpr Bitboard DarkSquares = ~LightSquares;

constexpr Bitboard file_bb(int file) { return FileA << file; }
constexpr Bitboard rank_bb(int rank) { return Rank1 << (8 * rank); }

}  // namespace korvane
