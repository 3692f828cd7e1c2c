#pragma once

// What one search thread owns: its worker and, over it, each style's node search with the
// histories and killers that style learns in. The root driver builds one for the thread that
// searches for it; each helper thread of a parallel search owns another, on a copy of the
// position (HelperThreads).

#include "board/chess_position.h"
#include "tree_search/classic/classic_search.h"
#include "tree_search/modern/modern_search.h"
#include "tree_search/search_limits.h"
#include "tree_search/search_listener.h"
#include "tree_search/search_status.h"
#include "tree_search/search_worker.h"
#include "tree_search/shared_tables.h"

namespace korvane {

struct ThreadSearch {
    // The limits, the status and the listener are the root driver's (see SearchWorker).
    ThreadSearch(ChessPosition& position,
                 SharedTables& shared,
                 const SearchLimits& limits,
                 SearchStatus& status,
                 SearchListener& listener)
        : worker(position, shared, limits, status, listener), classic(worker), modern(worker) {}
    ThreadSearch(const ThreadSearch&) = delete;
    ThreadSearch& operator=(const ThreadSearch&) = delete;

    // A new game: the histories, killers and evaluation caches forget everything.
    void clear_learned() {
        classic.clear();
        modern.clear();
        worker.clear_learned();
    }

    SearchWorker worker;
    ClassicSearch classic;
    ModernSearch modern;
};

}  // namespace korvane
