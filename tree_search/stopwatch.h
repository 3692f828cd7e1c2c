#pragma once

// A start/stop watch on a monotonic clock, shared between the thread that runs it and the
// threads that read it while it runs; every field is guarded by the watch's own lock.
//
// The clock is steady rather than the calendar clock so that a clock adjustment during a
// search can neither stop it early nor let it overrun.

#include <cstdint>
#include <mutex>

namespace korvane {

class Stopwatch {
public:
    Stopwatch();

    Stopwatch(const Stopwatch&) = delete;
    Stopwatch& operator=(const Stopwatch&) = delete;

    // Stopped, with nothing accumulated and no laps; the last start time is kept.
    void reset();
    void start();
    // Adds the span since the last start to the total and counts a lap; does nothing when
    // the watch is already stopped.
    void stop();

    std::int64_t start_ns() const;
    // Milliseconds since the last start, whether or not the watch has been stopped since.
    std::int64_t elapsed_ms() const;
    double total_ns() const;
    std::int64_t laps() const;
    bool is_stopped() const;

    static std::int64_t now_ns();

private:
    mutable std::mutex lock;
    std::int64_t start_time_ns = 0;
    double total_time_ns = 0;
    std::int64_t lap_count = 0;
    bool stopped = true;
};

}  // namespace korvane
