#include "tree_search/search_status.h"

#include "tree_search/helper_threads.h"

namespace korvane {

std::uint64_t SearchStatus::helper_node_count() const {
    return helpers ? helpers->node_count() : 0;
}

double SearchStatus::effective_branching_factor() const {
    if (previous_iteration_nodes == 0)
        return 0;
    return double(last_iteration_nodes) / double(previous_iteration_nodes);
}

// An iteration that finds no line keeps the list's last line, so the list must start empty:
// a line of the previous search names a move of another position.
void SearchStatus::begin_search() {
    watch.start();
    seldepth.store(0, relaxed);
    nodes.store(0, relaxed);
    set_root_score(0);
    set_root_best_move(MoveEntry{});
    set_ponder_move(MoveEntry{});
    results.clear_lines();
    search_date.store(std::uint8_t(date() + 1), relaxed);
    iteration.store(0, relaxed);
    nodes_at_last_iteration = 0;
    last_iteration_nodes = 0;
    previous_iteration_nodes = 0;
}

void SearchStatus::finish_iteration() {
    const std::uint64_t now = nodes.load(relaxed);
    previous_iteration_nodes = last_iteration_nodes;
    last_iteration_nodes = now - nodes_at_last_iteration;
    nodes_at_last_iteration = now;
}

}  // namespace korvane
