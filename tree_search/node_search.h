#pragma once

// What the root asks of a search style. The root driver deepens, keeps the clock and the
// MultiPV lines and answers from the endgame tables alike for every style; a style brings
// its node search, the tables that search learns in, and the few rules by which the root
// treats it differently (its StylePolicy).
//
// The root calls a style a handful of times per iteration, so a virtual call costs nothing
// here; below the root each style calls its own search directly.

#include <cstdint>
#include <limits>

#include "tree_search/time_manager.h"

namespace korvane {

// Which static evaluation a style's nodes are scored by: the designed one, the Modern
// style's fitted linear one, or the embedded network (with the fitted evaluation's exact and
// drawn values in the endings its recognisers know).
enum class EvaluationKind : std::uint8_t { designed, modern, network };

struct StylePolicy {
    // A share of the time budget (percent) that is never exceeded: no stop at all.
    static constexpr int NeverStops = std::numeric_limits<int>::max();

    EvaluationKind evaluation = EvaluationKind::designed;
    ClockPlan clock_plan = ClockPlan::classic;
    // Once an iteration is complete, a new best root move found past this share of the
    // budget ends the search: the next iteration would not finish anyway.
    int new_best_stop_percent = NeverStops;
    // Past this share of its target, no further iteration is started.
    int iteration_stop_percent = NeverStops;
    // Deepening ends when a mate is found within the depth completed divided by this: a
    // style that prunes near mates looks deeper for a shorter one.
    int mate_horizon_divisor = 1;
};

class NodeSearch {
public:
    virtual ~NodeSearch() = default;

    virtual const StylePolicy& policy() const = 0;
    // A search in this style starts.
    virtual void begin_search() = 0;
    // A new game: everything learnt is forgotten.
    virtual void clear() = 0;
    // The search of the node at the worker's current ply (the root, or a root move's child
    // for the further MultiPV lines).
    virtual int search_node(int depth, int alpha, int beta, bool pv) = 0;
};

}  // namespace korvane
