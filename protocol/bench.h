#pragma once

// Figures of the "bench" command that are worth testing apart from a search.

#include <cstdint>

namespace korvane {

// Total nodes per second: nodes × 1000 / milliseconds, rounded to the nearest integer
// (halves away from zero). A total time of 0 ms (a very fast machine, a coarse clock)
// gives 0 instead of a division by zero.
std::int32_t bench_nodes_per_second(std::int64_t nodes, std::int64_t time_ms);

}  // namespace korvane
