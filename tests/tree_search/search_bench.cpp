// Prints the search speed on the five benchmark positions: nodes, time, nodes per second and
// effective branching factor of a fixed-depth search from a cleared state, one line each,
// then the totals. The node counts are the engine's signature; the times are this machine's.
//
//   search_bench [depth]   (12 when not given)

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "board/move_text.h"
#include "tests/tree_search/search_rig.h"

namespace {

using namespace korvane;

constexpr const char* BenchPositions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1",
    "r2q2k1/pp1rbppp/4pn2/2P5/1P3B2/6P1/P3QPBP/1R3RK1 w - - 0 1",
    "r4rk1/1bpp1p1p/p2b2p1/1p1P4/3P3q/3QB2P/PPB2PP1/R4RK1 w - - 0 1",
    "r1bqk2r/pp1p1ppp/2n2n2/4p1B1/1b6/2N1PN2/PPP2PPP/R2QKB1R w KQkq - 0 1",
};

constexpr std::int64_t BenchHashMib = 128;

std::uint64_t per_second(std::uint64_t nodes, std::int64_t ms) {
    return ms > 0 ? nodes * 1000 / std::uint64_t(ms) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int depth = argc > 1 ? std::atoi(argv[1]) : 12;
    auto rig = std::make_unique<test::SearchRig>();
    rig->tables.transposition.resize(BenchHashMib);
    std::uint64_t total_nodes = 0;
    std::int64_t total_ms = 0;
    for (const char* fen : BenchPositions) {
        rig->set_position(fen);
        const FixedDepthResult r = rig->search_cleared(depth);
        std::printf("%-72s depth %2d  nodes %10llu  time %7lld ms  nps %9llu  ebf %5.2f  "
                    "score %5d  %s\n",
                    fen, depth, static_cast<unsigned long long>(r.nodes),
                    static_cast<long long>(r.time_ms),
                    static_cast<unsigned long long>(per_second(r.nodes, r.time_ms)), r.ebf,
                    r.score, move_text(r.best_move.move, false).c_str());
        total_nodes += r.nodes;
        total_ms += r.time_ms;
    }
    std::printf("total nodes %llu  time %lld ms  nps %llu\n",
                static_cast<unsigned long long>(total_nodes), static_cast<long long>(total_ms),
                static_cast<unsigned long long>(per_second(total_nodes, total_ms)));
    return 0;
}
