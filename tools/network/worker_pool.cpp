/*
 * Splits a job into numbered parts and runs them on waiting threads and the caller. run publishes
 * the job under the lock, raises generation, wakes the workers and waits until busy falls to 0.
 * The pool holds one job at a time, so calls to run must not overlap.
 */
#include "tools/network/worker_pool.h"

#include <algorithm>

namespace korvane::network {

WorkerPool::WorkerPool(int threads) {
    for (int part = 1; part < std::max(threads, 1); ++part)
        workers.emplace_back(&WorkerPool::work, this, part);
}

WorkerPool::~WorkerPool() {
    {
        const std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    wake.notify_all();
    for (std::thread& worker : workers)
        worker.join();
}

void WorkerPool::run(int parts, const std::function<void(int)>& body) {
    parts = std::clamp(parts, 1, size());
    if (parts == 1) {
        body(0);
        return;
    }
    {
        const std::lock_guard<std::mutex> guard(lock);
        job = &body;
        job_parts = parts;
        busy = parts - 1;
        ++generation;
    }
    wake.notify_all();
    body(0);
    std::unique_lock<std::mutex> guard(lock);
    finished.wait(guard, [this] { return busy == 0; });
    job = nullptr;
}

void WorkerPool::work(int part) {
    std::uint64_t seen = 0;
    for (;;) {
        const std::function<void(int)>* body = nullptr;
        {
            std::unique_lock<std::mutex> guard(lock);
            // The generation test keeps a worker from running its part twice in a pass. Workers
            // with part >= job_parts sleep on, which matches busy = parts - 1.
            wake.wait(guard, [&] { return stopping || (generation != seen && part < job_parts); });
            if (stopping)
                return;
            seen = generation;
            body = job;
        }
        (*body)(part);
        {
            const std::lock_guard<std::mutex> guard(lock);
            --busy;
        }
        finished.notify_one();
    }
}

}  // namespace korvane::network
