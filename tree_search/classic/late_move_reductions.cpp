#include "tree_search/classic/late_move_reductions.h"

#include <cmath>

namespace korvane {

namespace {
// Shifts the index logarithm so that the second move (index 1) starts near zero.
constexpr double IndexScale = 1.9;
}  // namespace

LateMoveReductions::LateMoveReductions() : table{} {
    for (int d = FirstReducedDepth; d <= MaxDepth; ++d) {
        for (int i = 1; i <= MaxIndex; ++i) {
            const double product = std::log(double(d)) * std::log(i / IndexScale);
            table[d][i] = product > 1.0 ? std::int8_t(product) : std::int8_t(1);
        }
    }
}

}  // namespace korvane
