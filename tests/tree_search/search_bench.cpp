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
#include "protocol/bench.h"
#include "tests/tree_search/search_rig.h"

namespace {

using namespace korvane;

std::uint64_t per_second(std::uint64_t nodes, std::int64_t ms) {
    return ms > 0 ? nodes * 1000 / std::uint64_t(ms) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int depth = argc > 1 ? std::atoi(argv[1]) : BenchDepth;
    auto rig = std::make_unique<test::SearchRig>();
    rig->tables.transposition.resize(BenchHashMib);
    std::uint64_t total_nodes = 0;
    std::int64_t total_ms = 0;
    for (const char* fen : BenchPositions) {
        rig->set_position(fen);
        const FixedDepthResult r = rig->search_cleared(depth);
        std::printf(
            "%-72s depth %2d  nodes %10llu  time %7lld ms  nps %9llu  ebf %5.2f  "
            "score %5d  %s\n",
            fen, depth, static_cast<unsigned long long>(r.nodes), static_cast<long long>(r.time_ms),
            static_cast<unsigned long long>(per_second(r.nodes, r.time_ms)), r.ebf, r.score,
            move_text(r.best_move.move, false).c_str());
        total_nodes += r.nodes;
        total_ms += r.time_ms;
    }
    std::printf("total nodes %llu  time %lld ms  nps %llu\n",
                static_cast<unsigned long long>(total_nodes), static_cast<long long>(total_ms),
                static_cast<unsigned long long>(per_second(total_nodes, total_ms)));
    return 0;
}
