#pragma once

// The settings of the "bench" command, which the search's own speed measurements share, and
// the figures worth testing apart from a search.

#include <cstdint>

namespace korvane {

// The positions "bench" searches, in order. tools/search_speed.sh keeps its own copy.
// clang-format off
inline constexpr const char* BenchPositions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1",
    "r2q2k1/pp1rbppp/4pn2/2P5/1P3B2/6P1/P3QPBP/1R3RK1 w - - 0 1",
    "r4rk1/1bpp1p1p/p2b2p1/1p1P4/3P3q/3QB2P/PPB2PP1/R4RK1 w - - 0 1",
    "r1bqk2r/pp1p1ppp/2n2n2/4p1B1/1b6/2N1PN2/PPP2PPP/R2QKB1R w KQkq - 0 1",
};
// clang-format on

inline constexpr int BenchDepth = 12;
inline constexpr std::int64_t BenchHashMib = 128;

// Total nodes per second: nodes × 1000 / milliseconds, rounded to the nearest integer
// (halves away from zero). A total time of 0 ms (a very fast machine, a coarse clock)
// gives 0 instead of a division by zero.
std::int32_t bench_nodes_per_second(std::int64_t nodes, std::int64_t time_ms);

}  // namespace korvane
