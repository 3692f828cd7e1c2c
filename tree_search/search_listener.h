#pragma once

// What the search tells whoever started it while it runs on a thread of its own. The owner
// hands an implementation to the Analysis it builds; the search knows nothing of who
// listens or how. The engine's front end records the search state under its command lock
// and wakes its main thread, which then reports.

#include <functional>

namespace korvane {

class SearchListener {
public:
    virtual ~SearchListener() = default;

    // Runs `change`, a change of the search state, so that the owner sees it whole and in
    // step with its own reads and writes of that state: the front end runs it under the
    // lock it holds while it handles commands. The search records its start and its end
    // this way, twice a search, so the cost of the call does not matter.
    virtual void record_state(const std::function<void()>& change) = 0;
    // The search has a new answer to report: a new best move at the root, the answer of an
    // endgame table, or the move it chose at the end of its thinking.
    virtual void new_best_move() = 0;
    // The search has recorded its end.
    virtual void search_finished() = 0;
};

}  // namespace korvane
