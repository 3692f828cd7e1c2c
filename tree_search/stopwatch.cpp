/*
 * Times laps in nanoseconds: start marks a moment, and stop folds the span since then into a
 * running total.
 */
#include "tree_search/stopwatch.h"

#include <chrono>

namespace korvane {

namespace {
constexpr std::int64_t NanosecondsPerMillisecond = 1'000'000;
}

// Taking the time here gives elapsed_ms a real starting point even before the first start.
Stopwatch::Stopwatch() : start_time_ns(now_ns()) {}

std::int64_t Stopwatch::now_ns() {
    const auto since_epoch = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
}

void Stopwatch::reset() {
    const std::lock_guard guard(lock);
    stopped = true;
    total_time_ns = 0;
    lap_count = 0;
}

void Stopwatch::start() {
    const std::lock_guard guard(lock);
    stopped = false;
    // Starting a watch that is already running drops the unfinished span: no lap is counted and
    // the total stays as it was.
    start_time_ns = now_ns();
}

void Stopwatch::stop() {
    const std::lock_guard guard(lock);
    // Without this check a second stop would add the same span again.
    if (stopped)
        return;
    stopped = true;
    ++lap_count;
    total_time_ns += double(now_ns() - start_time_ns);
}

std::int64_t Stopwatch::start_ns() const {
    const std::lock_guard guard(lock);
    return start_time_ns;
}

std::int64_t Stopwatch::elapsed_ms() const {
    const std::lock_guard guard(lock);
    // Integer division drops the fraction: 1,999,999 ns gives 1.
    return (now_ns() - start_time_ns) / NanosecondsPerMillisecond;
}

double Stopwatch::total_ns() const {
    const std::lock_guard guard(lock);
    return total_time_ns;
}

std::int64_t Stopwatch::laps() const {
    const std::lock_guard guard(lock);
    return lap_count;
}

bool Stopwatch::is_stopped() const {
    const std::lock_guard guard(lock);
    return stopped;
}

}  // namespace korvane
