#include "tree_search/fixed_depth_search.h"

#include <utility>

#include "tree_search/stopwatch.h"

namespace korvane {

FixedDepthResult search_to_fixed_depth(Analysis& analysis, int depth) {
    SearchLimits limits = analysis.limits();
    limits.depth_limit = depth;
    analysis.set_limits(std::move(limits));
    // No search thread is involved: a stop left over from an earlier search must not end this
    // one before it starts.
    analysis.set_position(analysis.position());
    Stopwatch watch;
    watch.reset();
    watch.start();
    analysis.think();
    watch.stop();
    FixedDepthResult result;
    result.nodes = analysis.search_status().node_count();
    result.time_ms = std::int64_t(watch.total_ns() / 1e9 * 1000);
    result.score = analysis.search_status().root_score();
    result.best_move = analysis.search_status().root_best_move();
    result.ebf = analysis.search_status().effective_branching_factor();
    return result;
}

}  // namespace korvane
