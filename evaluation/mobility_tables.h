#pragma once

// Mobility weights in eval units by piece kind, game phase and number of counted destination
// squares. The square root makes the first free squares worth the most; each table is as
// long as the most squares a piece of that kind can ever count, so a lookup needs no clamp.

#include <array>
#include <cstdint>

#include "board/types.h"
#include "evaluation/eval_params.h"

namespace korvane {

struct MobilityTables {
    static constexpr int MaxSquares = 28;  // a queen counts at most 27 squares
    static constexpr std::array<int, 7> EntryCount = {0, 0, 9, 14, 15, 28, 0};

    // [kind][n], kinds knight (2) to queen (5); entries past a kind's count stay zero.
    std::array<std::array<std::int32_t, MaxSquares>, 6> mg{};
    std::array<std::array<std::int32_t, MaxSquares>, 6> eg{};

    // Rebuilds every table from the weights. Idempotent.
    void expand(const EvalParams& params);
};

}  // namespace korvane
