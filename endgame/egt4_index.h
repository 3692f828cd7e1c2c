#pragma once

// The symmetry normalisation behind the four-man table index, as lookup tables: the table
// position of the white king (0..9 inside the triangle a1-d1-d4) and, for every white king
// square, where each other square goes under the transform that brings that king into the
// triangle. Computing an index is then four loads and a few shifts, which matters because
// generation computes hundreds of millions of them.

#include <array>
#include <cassert>
#include <cstdint>

#include "board/types.h"

namespace korvane::egt4 {

// Reflection in the a1-h8 diagonal: file and rank exchanged.
constexpr Square reflect_diagonal(Square s) { return (s >> 3) | ((s & 7) << 3); }

// Ranks mirrored when the king is on ranks 5-8, then files when it is on files e-h, then
// the diagonal reflection when it stands above the a1-h8 diagonal.
constexpr Square normalise(Square king, Square s) {
    int flip = 0;
    if (king > 31)
        flip ^= 56;
    if (file_of(king ^ flip) > 3)
        flip ^= 7;
    const Square flipped_king = king ^ flip;
    const bool reflect = file_of(flipped_king) < rank_of(flipped_king);
    return reflect ? reflect_diagonal(s ^ flip) : s ^ flip;
}

inline constexpr std::array<Square, 10> TriangleSquares = {0, 1, 2, 3, 9, 10, 11, 18, 19, 27};

constexpr std::array<std::uint8_t, 64> make_triangle_position() {
    std::array<std::uint8_t, 64> table{};
    for (Square king = 0; king < 64; ++king) {
        const Square s = normalise(king, king);
        for (std::uint8_t k = 0; k < 10; ++k)
            if (TriangleSquares[k] == s)
                table[king] = k;
    }
    return table;
}

using NormaliseTable = std::array<std::array<std::uint8_t, 64>, 64>;

constexpr NormaliseTable make_normalise_table() {
    NormaliseTable table{};
    for (Square king = 0; king < 64; ++king)
        for (Square s = 0; s < 64; ++s)
            table[king][s] = std::uint8_t(normalise(king, s));
    return table;
}

// Table position of the normalised white king, by its real square.
inline constexpr std::array<std::uint8_t, 64> TrianglePosition = make_triangle_position();
// [white king square][square] -> square after the king's transform.
inline constexpr NormaliseTable Normalised = make_normalise_table();

// Index of the men on these squares (NoSquare for a captured piece) with this side to move.
// Both kings must be on the board.
inline std::uint32_t index_of(Square white_king,
                              Square black_king,
                              Square piece1,
                              Square piece2,
                              Side side) {
    assert(white_king >= 0 && white_king < 64 && black_king >= 0 && black_king < 64);
    const auto& to = Normalised[white_king];
    const std::uint32_t king = to[black_king];
    const std::uint32_t p1 = piece1 == NoSquare ? king : to[piece1];
    const std::uint32_t p2 = piece2 == NoSquare ? king : to[piece2];
    return std::uint32_t(TrianglePosition[white_king]) << 19 | king << 13 | p1 << 7 | p2 << 1
           | std::uint32_t(side);
}

// Table positions of the four triangle squares on the a1-h8 diagonal: a1, b2, c3, d4.
constexpr bool is_diagonal_position(std::uint32_t triangle_position) {
    return triangle_position == 0 || triangle_position == 4 || triangle_position == 7
           || triangle_position == 9;
}

}  // namespace korvane::egt4
