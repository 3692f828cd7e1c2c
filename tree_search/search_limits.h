#pragma once

// The limits of one search as "go" gives them: how deep, how many nodes, whether it hunts a
// mate, and which root moves it may choose. The front end fills one in and hands it to the
// Analysis before the search starts; the clock limits belong to the time manager.

#include <cstdint>
#include <vector>

#include "board/types.h"

namespace korvane {

// How the tree is searched: Classic, the engine's original search, or Modern, a search in
// the manner of today's strong engines on the same evaluation.
enum class SearchStyle : std::uint8_t {
    classic,
    modern,
};

struct SearchLimits {
    // No iteration deeper than this starts, whatever the depth limit says.
    static constexpr int MaxDepth = 101;
    // The depth limit of a "go" that names none: beyond MaxDepth, so only the cap applies.
    static constexpr int NoDepthLimit = 102;
    static constexpr std::int64_t NoNodeLimit = std::int64_t(1) << 62;

    // Deepening stops once this depth is completed.
    int depth_limit = NoDepthLimit;
    std::int64_t node_limit = NoNodeLimit;
    // No iteration starts once this many nodes are searched (the self-play generator's
    // budget per move; node_limit stays the hard cap). "go" never sets it.
    std::int64_t soft_node_limit = NoNodeLimit;
    // "go mate": forward pruning and reductions off.
    bool mate_search = false;
    // "searchmoves": the root moves to consider; empty means every move.
    std::vector<Move> search_moves{};
    // The SearchStyle option as it stood at "go". The strength limit searches Classic.
    SearchStyle style = SearchStyle::classic;
};

}  // namespace korvane
