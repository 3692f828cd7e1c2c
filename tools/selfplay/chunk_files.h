#pragma once

// Reading many chunk files at once, for the tools that learn from the self-play games. Each
// thread builds one Scratch of its own (a position to replay the games on, and whatever else
// the caller needs beside it) and hands every chunk it reads to `load` with the file's index,
// so the caller can keep each file's part apart and join them in file order: the result is
// then the same whatever the number of threads.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/board_tables.h"
#include "tools/selfplay/game_record.h"

namespace korvane::selfplay {

// `load(index, chunk, scratch)` runs on the reading threads, at most once per file and never
// twice at once with the same scratch. `progress`, when given, hears the share of files read,
// from the calling thread, until all are read or one failed. A file that cannot be read
// stops the reading of further ones and is thrown, as a ChunkError naming it, once every
// thread has ended.
template <class Scratch, class Load>
void read_chunk_files(const std::vector<std::string>& files,
                      int threads,
                      Load load,
                      const std::function<void(double)>& progress = {}) {
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::atomic<bool> failed{false};
    std::mutex failure_lock;
    std::string failure;
    const BoardTables tables;
    std::vector<std::thread> workers;
    for (int t = 0; t < std::max(threads, 1); ++t) {
        workers.emplace_back([&] {
            Scratch scratch(tables);
            for (std::size_t i; !failed.load() && (i = next.fetch_add(1)) < files.size();) {
                try {
                    load(i, read_chunk_file(files[i]), scratch);
                } catch (const ChunkError& error) {
                    const std::lock_guard<std::mutex> guard(failure_lock);
                    if (failure.empty())
                        failure = files[i] + ": " + error.what();
                    failed.store(true);
                }
                done.fetch_add(1);
            }
        });
    }
    while (progress && done.load() < files.size() && !failed.load()) {
        progress(double(done.load()) / double(files.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    for (std::thread& worker : workers)
        worker.join();
    if (!failure.empty())
        throw ChunkError(failure);
}

}  // namespace korvane::selfplay
