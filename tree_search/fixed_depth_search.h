#pragma once

// One search to a fixed depth on the calling thread, with the figures the benchmark prints.
// The caller prepares the position, the tables and the limits as it wants them (the "bench"
// command clears the learned data first so that every run counts the same nodes).

#include <cstdint>

#include "tree_search/analysis.h"

namespace korvane {

struct FixedDepthResult {
    std::uint64_t nodes = 0;
    std::int64_t time_ms = 0;
    int score = 0;
    MoveEntry best_move;
    // Nodes of the last iteration over those of the one before.
    double ebf = 0;
};

// Keeps the search's limits but for the depth limit, which becomes `depth`; clears any stop
// request and runs think().
FixedDepthResult search_to_fixed_depth(Analysis& analysis, int depth);

}  // namespace korvane
