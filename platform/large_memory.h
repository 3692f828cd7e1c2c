#pragma once

// A large zero-filled block straight from the operating system, for the transposition table.
//
// The system hands out such memory as pages it supplies, and zeroes, only when each is first
// written: a block costs neither time nor resident memory at first, but whoever writes it
// first waits for every page. A search that does so runs slower the larger the table, so the
// owner has the pages supplied at a moment of its choosing instead (make_resident).
//
// On Linux the block is aligned to 2 MiB and marked for transparent huge pages: one fault
// then supplies 512 ordinary pages and one translation-buffer entry covers them, which helps
// both the set-up and the search's random probes. Where huge pages are not available the
// block works with ordinary pages. On Windows the block comes from VirtualAlloc (large pages
// there need a privilege a user rarely has, so they are not asked for); elsewhere from
// calloc. The operating system's calls stay inside large_memory.cpp.

#include <cstddef>

namespace korvane {

class LargeMemory {
public:
    // Every block starts on a boundary of at least this many bytes.
    static constexpr std::size_t MinimumAlignment = 64;

    LargeMemory() = default;
    // A block of at least `bytes` zero bytes; an empty block (false) when the memory cannot
    // be had.
    static LargeMemory zeroed(std::size_t bytes);

    LargeMemory(LargeMemory&& other) noexcept;
    LargeMemory& operator=(LargeMemory&& other) noexcept;
    LargeMemory(const LargeMemory&) = delete;
    LargeMemory& operator=(const LargeMemory&) = delete;
    ~LargeMemory();

    void* get() const { return start; }
    std::size_t size() const { return usable_bytes; }
    explicit operator bool() const { return start != nullptr; }

    // Has the system supply every page of the block now. The contents stay as they are, so
    // this may be done at any time nobody else is using the block.
    void make_resident();

private:
    void* start = nullptr;         // first usable byte, aligned
    std::size_t usable_bytes = 0;  // from start
    void* base = nullptr;          // what the system handed out, to give it back
    std::size_t mapped_bytes = 0;  // from base

    void release();
};

}  // namespace korvane
