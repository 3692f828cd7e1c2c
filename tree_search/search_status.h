#pragma once

// What a search publishes while it runs, and the words by which the front end starts and
// stops it. The search thread writes the figures and the result list; the main thread reads
// them for its reports at any moment, and writes only the stop request and the search state.
//
// Every word the other thread may touch is an atomic: the stop request and the search state
// with full fences (the state machine of the front end depends on their order), the counters
// and the root result relaxed (a report may show a slightly older value, never a torn one).
// The result list has its own lock and the stopwatch its own. The writers are private: only
// the Analysis that owns the status, and the worker that searches for it, write its figures.

#include <atomic>
#include <cstdint>

#include "tree_search/principal_variation.h"
#include "tree_search/stopwatch.h"

namespace korvane {

class HelperThreads;

// Where a search stands, as the front end's reports need it.
enum class SearchState : std::int32_t {
    idle = 0,       // no search, nothing to report
    searching = 1,  // the search thread is searching
    waiting = 2,    // ended, but an infinite or ponder search: "bestmove" waits
    done = 3,       // ended; "bestmove" is due
};

// The stop request word: the front end asks for a search (start_requested) or its end
// (stop); the search thread answers a start with run, and stops itself at its limits.
enum class StopSignal : std::int32_t { run = 0, start_requested = 1, stop = 2 };

class SearchStatus {
public:
    SearchStatus() = default;
    SearchStatus(const SearchStatus&) = delete;
    SearchStatus& operator=(const SearchStatus&) = delete;

    // --- Control (front end) ---
    // request_start: a search is requested before its thread runs. request_stop: the caller
    // clears the infinite and ponder flags of the time manager first.
    void request_start() { stop_word.store(int(StopSignal::start_requested)); }
    void request_stop() { stop_word.store(int(StopSignal::stop)); }
    StopSignal stop_signal() const { return StopSignal(stop_word.load()); }
    SearchState search_state() const { return SearchState(state_word.load()); }
    void set_search_state(SearchState s) { state_word.store(int(s)); }

    // --- Figures (any thread, while the search runs or after) ---
    MoveEntry root_best_move() const { return unpack(best_move_word.load(relaxed)); }
    MoveEntry ponder_move() const { return unpack(ponder_move_word.load(relaxed)); }
    int root_score() const { return root_score_word.load(relaxed); }
    // Every thread's nodes: this search's own and its helpers'.
    std::uint64_t node_count() const { return nodes.load(relaxed) + helper_node_count(); }
    std::uint64_t helper_node_count() const;
    int iteration_depth() const { return iteration.load(relaxed); }
    int selective_depth() const { return seldepth.load(relaxed); }
    // Nodes of the last completed iteration over those of the one before; 0 before two.
    // Read by the thread that searched, once the search is over.
    double effective_branching_factor() const;
    // Started when a search starts; the reports measure their time from it.
    const Stopwatch& search_clock() const { return watch; }
    ResultSnapshot result_snapshot() const { return results.snapshot(); }
    // The search counter of the transposition table entries ("info hashfull").
    std::uint8_t date() const { return search_date.load(relaxed); }

private:
    friend class Analysis;
    friend class SearchWorker;
    friend class HelperThreads;
    static constexpr std::memory_order relaxed = std::memory_order_relaxed;

    static std::uint64_t pack(MoveEntry e) {
        return std::uint64_t(e.move.word) | std::uint64_t(std::uint32_t(e.score)) << 32;
    }
    static MoveEntry unpack(std::uint64_t w) {
        return MoveEntry{Move(std::uint32_t(w)), std::int32_t(std::uint32_t(w >> 32))};
    }

    // --- Writers (the owning Analysis and its worker) ---
    // A new position: no request, nothing to report.
    void reset_to_idle() {
        stop_word.store(int(StopSignal::run));
        state_word.store(int(SearchState::idle));
    }
    // The search thread has begun: it answers a start request (a stop that arrived before it
    // ran must still stop it) and marks the search running.
    void mark_running() {
        int requested = int(StopSignal::start_requested);
        stop_word.compare_exchange_strong(requested, int(StopSignal::run));
        state_word.store(int(SearchState::searching));
    }
    // An infinite or ponder search holds its "bestmove" back.
    void mark_ended(bool must_wait) {
        state_word.store(int(must_wait ? SearchState::waiting : SearchState::done));
    }
    // A helper's status also stops when the search it helps does.
    bool is_stopped() const {
        return stop_word.load(relaxed) == int(StopSignal::stop)
               || (leader != nullptr && leader->stop_word.load(relaxed) == int(StopSignal::stop));
    }
    void stop_now() { stop_word.store(int(StopSignal::stop)); }

    // Starts the clock and forgets the figures and lines of the last search; a new date
    // ages the transposition table entries of earlier searches.
    void begin_search();
    // A helper's search of the driver's root: running, with no figures yet, writing table
    // entries of the driver's date and stopping when the driver stops.
    void begin_helper_search(const SearchStatus& led_by) {
        leader = &led_by;
        const std::uint8_t date = led_by.date();
        stop_word.store(int(StopSignal::run));
        begin_search();
        search_date.store(date, relaxed);
    }
    // Called once per completed iteration, for the branching factor.
    void finish_iteration();

    void set_node_count(std::uint64_t n) { nodes.store(n, relaxed); }
    void set_iteration_depth(int depth) { iteration.store(depth, relaxed); }
    void reach_ply(int ply) {
        if (ply > seldepth.load(relaxed))
            seldepth.store(ply, relaxed);
    }
    void set_root_best_move(MoveEntry e) { best_move_word.store(pack(e), relaxed); }
    void set_ponder_move(MoveEntry e) { ponder_move_word.store(pack(e), relaxed); }
    void set_root_score(int s) { root_score_word.store(s, relaxed); }

    std::atomic<int> stop_word{int(StopSignal::run)};
    std::atomic<int> state_word{int(SearchState::idle)};
    std::atomic<int> seldepth{0};
    std::atomic<std::uint64_t> nodes{0};
    std::atomic<int> iteration{0};
    std::atomic<std::uint8_t> search_date{0};
    std::atomic<int> root_score_word{0};
    std::atomic<std::uint64_t> best_move_word{0};
    std::atomic<std::uint64_t> ponder_move_word{0};
    ResultList results;
    Stopwatch watch;
    // The helpers that search with this status's thread, if any; their number changes only
    // between searches.
    const HelperThreads* helpers = nullptr;
    // In a helper's status: the status of the search it helps.
    const SearchStatus* leader = nullptr;

    std::uint64_t nodes_at_last_iteration = 0;
    std::uint64_t last_iteration_nodes = 0;
    std::uint64_t previous_iteration_nodes = 0;
};

}  // namespace korvane
