#pragma once

// How many plies the search takes off a late move: a table over remaining depth and the
// move's index in picking order, built once for the process.
//
// From depth 5 on every move after the first loses at least one ply, and the reduction grows
// with the logarithm of both depth and index: late moves of well-ordered nodes rarely matter.
// Shallower nodes are not reduced at all. The products of the two logarithms stay at least
// 5e-6 away from every whole number, so truncating them gives the same table on every
// platform and floating-point unit.

#include <cstdint>

namespace korvane {

class LateMoveReductions {
public:
    static constexpr int MaxDepth = 101;
    static constexpr int MaxIndex = 255;
    static constexpr int FirstReducedDepth = 5;

    LateMoveReductions();

    // Depths and indices beyond the table use its last row and column.
    int reduction(int depth, int move_index) const {
        const int d = depth < 0 ? 0 : depth > MaxDepth ? MaxDepth : depth;
        const int i = move_index < 0 ? 0 : move_index > MaxIndex ? MaxIndex : move_index;
        return table[d][i];
    }

private:
    std::int8_t table[MaxDepth + 1][MaxIndex + 1];
};

}  // namespace korvane
