// "bench": five fixed positions searched to a fixed depth on the main thread, with one
// result line each and the totals. Apart from the timings its output depends only on the
// positions and settings, so its total node count is the search's signature.

#include "protocol/bench.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>

#include "board/move_text.h"
#include "protocol/engine.h"
#include "tree_search/fixed_depth_search.h"

namespace korvane {

namespace {

// Far more than a search to the bench depth needs, so that the depth decides, and one move
// to go, so that the budget is most of it.
constexpr std::int32_t BenchClockMs = 6'000'000;
constexpr std::int32_t BenchMovesToGo = 1;
constexpr const char* BenchRule = "-------------------------------------";

std::string result_text(const FixedDepthResult& result) {
    const std::int64_t nps =
        result.time_ms > 0 ? std::int64_t(result.nodes) * 1000 / result.time_ms : 0;
    std::ostringstream text;
    text << "  depth=" << BenchDepth << "  nps=" << nps << "  nodes=" << result.nodes
         << "  time=" << std::setprecision(4) << double(result.time_ms) / 1000
         << "  ebf=" << std::setprecision(2) << result.ebf << "  eval=" << result.score
         << "  bestmove " << move_text(result.best_move.move, false);
    return text.str();
}

}  // namespace

std::int32_t bench_nodes_per_second(std::int64_t nodes, std::int64_t time_ms) {
    if (time_ms <= 0)
        return 0;
    const double nps = std::round(double(nodes) * 1000 / double(time_ms));
    return std::int32_t(std::min<double>(nps, std::numeric_limits<std::int32_t>::max()));
}

void Engine::run_bench(std::istream&) {
    std::int64_t total_nodes = 0;
    std::int64_t total_time_ms = 0;
    for (const char* fen : BenchPositions) {
        prepare_bench_position(fen);
        output.write("position: " + position.to_fen() + "\t");
        const FixedDepthResult result = search_to_fixed_depth(analysis, BenchDepth);
        output.say_unlogged(result_text(result));
        total_nodes += std::int64_t(result.nodes);
        total_time_ms += result.time_ms;
    }
    output.say_unlogged(BenchRule);
    output.say_unlogged("nodes: \t" + std::to_string(total_nodes));
    output.say_unlogged("time: \t" + std::to_string(total_time_ms));
    const std::int32_t nps = bench_nodes_per_second(total_nodes, total_time_ms);
    output.say_unlogged("nps:  \t" + std::to_string(nps));
    output.say_unlogged(BenchRule);
}

// Every position starts from cleared tables of the bench size, so that every run counts
// the same nodes whatever was searched before and whatever Hash says. The node limit of an
// earlier "go nodes" is dropped too. A strength-limited bench gets no clock: the limited
// search would otherwise wait out the rest of its budget, most of an hour, after every
// position, and the depth decides either way. The table is sized before it is cleared, as
// clearing also has the system supply a new table's memory before the search.
void Engine::prepare_bench_position(const char* fen) {
    position.fen(fen);
    prepare_for_search();
    tables.transposition.resize(BenchHashMib);
    analysis.clear_learned();
    control.reset_go_limits();
    if (!analysis.strength().on) {
        tables.time.set_wtime(BenchClockMs);
        tables.time.set_btime(BenchClockMs);
    }
    tables.time.set_movestogo(BenchMovesToGo);
}

}  // namespace korvane
