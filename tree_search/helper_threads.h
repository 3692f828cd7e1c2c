#pragma once

// The helper threads of a parallel search (Lazy SMP). Each helper searches the root of the
// same position with a worker of its own (its own copy of the position, histories, killers
// and evaluation caches) and shares only the transposition table with the others; what one
// thread stores there orders and cuts the others' trees, and the threads, slightly out of
// step, each search where the others have not yet been.
//
// The threads are started once, when their number is set, and sleep on a condition variable
// between searches. The thread that owns the pool (the root driver's) starts them after its
// own search has been set up and stops them before it answers: the helpers never read the
// clock, print nothing and have no limits but a depth limit; what they leave is their last
// completed iteration, from which the driver may take its move.
//
// Sharing: everything a helper reads of a search (the position, the limits, the date) is
// written under the pool's lock before the helpers wake, and its results are read after it
// reported back under the same lock. While they search, the helpers touch only their own
// state and the table; their node counts are atomics in their own status.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "board/chess_position.h"
#include "tree_search/principal_variation.h"
#include "tree_search/search_limits.h"
#include "tree_search/search_status.h"
#include "tree_search/shared_tables.h"

namespace korvane {

// A helper's last completed iteration.
struct HelperResult {
    int depth = 0;
    int score = 0;
    const PrincipalVariation* line = nullptr;
};

class HelperThreads {
public:
    explicit HelperThreads(SharedTables& shared);
    // Wakes every helper to end its thread, and waits for them.
    ~HelperThreads();
    HelperThreads(const HelperThreads&) = delete;
    HelperThreads& operator=(const HelperThreads&) = delete;

    // Between searches: makes the number of helpers `count`, or as many as could be started
    // when the system refuses a thread or its memory. Returns how many there are.
    int resize(int count);
    int size() const { return int(helpers.size()); }

    // A new game: the helpers' histories, killers and evaluation caches forget everything.
    void clear_learned();

    // Wakes the helpers to search `root` within `limits` (their node and clock limits are
    // ignored) for the search `leader` publishes: they date their table entries as it does
    // and stop as soon as it stops.
    void start(const ChessPosition& root, const SearchLimits& limits, const SearchStatus& leader);
    // Asks every helper to stop and waits until all are asleep again.
    void stop_and_wait();

    // The nodes the helpers have searched in the running or last search, any thread.
    std::uint64_t node_count() const;
    // The deepest completed iteration of all helpers, the higher score among equal depths;
    // depth 0 when no helper completed one. Only after stop_and_wait.
    HelperResult best_result() const;

private:
    struct Helper;

    // Starts one more helper; false when the system refuses its thread or its memory.
    bool add_helper();
    void retire_from(std::size_t first);
    void serve(Helper& helper);

    SharedTables& tables;
    std::vector<std::unique_ptr<Helper>> helpers;
    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable finished;
    // Counts the searches started, so that a helper knows a search it has not yet run.
    std::uint64_t searches_started = 0;
    int searching = 0;
};

}  // namespace korvane
