#pragma once

// Threads kept for the whole training run. A step of the trainer runs two short parallel
// passes, hundreds of times a second; starting threads for each would cost a noticeable
// share of a step at a dozen threads, so the workers wait here between passes instead.
//
// Part t of a pass always runs body(t), whatever thread takes it, so the results of a pass
// depend on the number of parts, never on the scheduling.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace korvane::network {

class WorkerPool {
public:
    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int size() const { return int(workers.size()) + 1; }
    // Runs body(0) .. body(parts - 1) at once, part 0 on the calling thread, and returns when
    // all are done. `parts` is at most size().
    void run(int parts, const std::function<void(int)>& body);

private:
    std::vector<std::thread> workers;
    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable finished;
    const std::function<void(int)>* job = nullptr;
    int job_parts = 0;
    int busy = 0;
    std::uint64_t generation = 0;
    bool stopping = false;

    void work(int part);
};

}  // namespace korvane::network
