#include "tree_search/helper_threads.h"

#include <new>
#include <system_error>
#include <thread>

#include "tree_search/aspiration_window.h"
#include "tree_search/search_constants.h"
#include "tree_search/thread_search.h"

namespace korvane {

namespace {

// A helper reports nothing: the driver's thread prints every report.
struct SilentListener final : SearchListener {
    void record_state(const std::function<void()>& change) override { change(); }
    void new_best_move() override {}
    void search_finished() override {}
};

}  // namespace

struct HelperThreads::Helper {
    ChessPosition position;
    SearchLimits limits;
    SearchStatus status;
    SilentListener listener;
    ThreadSearch search;
    PrincipalVariation completed;
    int completed_depth = 0;
    int completed_score = 0;
    std::uint64_t searches_run = 0;
    // Asked to end its thread (under the pool's lock).
    bool retiring = false;
    std::thread thread;

    explicit Helper(SharedTables& shared)
        : position(shared.board), search(position, shared, limits, status, listener) {}

    void deepen();
    void record_iteration(int depth, int score);
};

// Deepens as the driver does, with the same aspiration windows, but without a clock, the
// endgame tables or further MultiPV lines; it ends when stopped or past the depth limit.
void HelperThreads::Helper::deepen() {
    NodeSearch& style = search.modern;
    SearchWorker& worker = search.worker;
    worker.begin_search(style.policy());
    style.begin_search();
    completed.clear();
    completed_depth = 0;
    int alpha = -InfiniteScore;
    int beta = InfiniteScore;
    for (;;) {
        const int depth = status.iteration_depth() + 1;
        if (depth > SearchLimits::MaxDepth || depth > limits.depth_limit || status.is_stopped())
            return;
        status.set_iteration_depth(depth);
        worker.return_to_root();
        worker.count_node();
        const int v = style.search_node(depth, alpha, beta, true);
        if (status.is_stopped())
            return;
        const AspirationStep next = next_aspiration_window(alpha, beta, v);
        alpha = next.alpha;
        beta = next.beta;
        if (next.repeat_depth) {
            status.set_iteration_depth(depth - 1);
            continue;
        }
        record_iteration(depth, v);
    }
}

// The root line counts only when this iteration wrote it: an iteration in which no move
// reached the window leaves the line of an earlier one.
void HelperThreads::Helper::record_iteration(int depth, int score) {
    const PrincipalVariation& line = search.worker.pv_line(0);
    if (line.depth != depth || line.empty())
        return;
    completed = line;
    completed_depth = depth;
    completed_score = score;
}

HelperThreads::HelperThreads(SharedTables& shared) : tables(shared) {}

HelperThreads::~HelperThreads() { resize(0); }

int HelperThreads::resize(int count) {
    if (count < size())
        retire_from(std::size_t(count));
    while (size() < count) {
        if (!add_helper()) {
            // The system is out of threads or memory; the engine still starts a search
            // thread at every "go", so one helper gives its room back.
            if (!helpers.empty())
                retire_from(helpers.size() - 1);
            break;
        }
    }
    return size();
}

// Only the helpers from `first` on are woken to end; the others sleep on.
void HelperThreads::retire_from(std::size_t first) {
    {
        const std::lock_guard<std::mutex> guard(lock);
        for (std::size_t i = first; i < helpers.size(); ++i)
            helpers[i]->retiring = true;
    }
    wake.notify_all();
    for (std::size_t i = first; i < helpers.size(); ++i)
        helpers[i]->thread.join();
    helpers.resize(first);
}

bool HelperThreads::add_helper() {
    try {
        auto helper = std::make_unique<Helper>(tables);
        helper->searches_run = searches_started;
        Helper& h = *helper;
        helper->thread = std::thread([this, &h] { serve(h); });
        helpers.push_back(std::move(helper));
        return true;
    } catch (const std::system_error&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void HelperThreads::clear_learned() {
    for (auto& helper : helpers)
        helper->search.clear_learned();
}

void HelperThreads::serve(Helper& helper) {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        wake.wait(guard,
                  [&] { return helper.retiring || helper.searches_run != searches_started; });
        if (helper.retiring)
            return;
        helper.searches_run = searches_started;
        guard.unlock();
        helper.deepen();
        guard.lock();
        if (--searching == 0)
            finished.notify_all();
    }
}

void HelperThreads::start(const ChessPosition& root,
                          const SearchLimits& limits,
                          const SearchStatus& leader) {
    if (helpers.empty())
        return;
    {
        const std::lock_guard<std::mutex> guard(lock);
        for (auto& helper : helpers) {
            Helper& h = *helper;
            h.position = root;
            h.position.states.reserve(h.position.states.size() + SearchLineRoom);
            h.position.key_history.reserve(h.position.key_history.size() + 2 * SearchLineRoom);
            h.search.worker.set_position();
            h.limits = limits;
            h.limits.node_limit = SearchLimits::NoNodeLimit;
            h.limits.soft_node_limit = SearchLimits::NoNodeLimit;
            h.status.begin_helper_search(leader);
        }
        searching = size();
        ++searches_started;
    }
    wake.notify_all();
}

void HelperThreads::stop_and_wait() {
    if (helpers.empty())
        return;
    for (auto& helper : helpers)
        helper->status.stop_now();
    std::unique_lock<std::mutex> guard(lock);
    finished.wait(guard, [&] { return searching == 0; });
}

std::uint64_t HelperThreads::node_count() const {
    std::uint64_t total = 0;
    for (const auto& helper : helpers)
        total += helper->status.node_count();
    return total;
}

HelperResult HelperThreads::best_result() const {
    HelperResult best;
    for (const auto& helper : helpers) {
        const Helper& h = *helper;
        if (h.completed_depth > best.depth
            || (h.completed_depth == best.depth && best.line && h.completed_score > best.score))
            best = HelperResult{h.completed_depth, h.completed_score, &h.completed};
    }
    return best;
}

}  // namespace korvane
