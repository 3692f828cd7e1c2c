#include "platform/large_memory.h"

#include <cstdint>
#include <cstdlib>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#elif defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace korvane {

namespace {

// The smallest page size of x86: touching one byte in every stretch this long reaches
// every page, whatever size the system chose.
constexpr std::size_t PageBytes = 4096;

struct SystemBlock {
    void* base = nullptr;
    std::size_t mapped_bytes = 0;
    void* start = nullptr;
};

#if !defined(_WIN32)
void* align_up(void* p, std::size_t alignment) {
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(p);
    return reinterpret_cast<void*>((address + alignment - 1) & ~std::uintptr_t(alignment - 1));
}
#endif

#if defined(__linux__)

// Only an aligned 2 MiB stretch can become one huge page, and mappings come aligned to
// ordinary pages only; one huge page more than asked for lets the start move to a boundary.
// The spare stretch is never written and costs no memory.
constexpr std::size_t HugePageBytes = std::size_t(2) << 20;

SystemBlock system_zeroed(std::size_t bytes) {
    if (bytes > SIZE_MAX - HugePageBytes)
        return {};
    const std::size_t mapped = bytes + HugePageBytes;
    void* base = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        return {};
    void* start = align_up(base, HugePageBytes);
#if defined(MADV_HUGEPAGE)
    // Advice only: where transparent huge pages are missing or switched off it is refused,
    // and the block keeps ordinary pages.
    madvise(start, bytes, MADV_HUGEPAGE);
#endif
    return {base, mapped, start};
}

void system_release(const SystemBlock& block) { munmap(block.base, block.mapped_bytes); }

// One call instead of a fault per page, where the kernel offers it (Linux 5.14 on).
bool system_populate(void* start, std::size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
    return madvise(start, bytes, MADV_POPULATE_WRITE) == 0;
#else
    (void)start;
    (void)bytes;
    return false;
#endif
}

#elif defined(_WIN32)

// Committed memory from VirtualAlloc is zero-filled and aligned to 64 KiB.
SystemBlock system_zeroed(std::size_t bytes) {
    void* base = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (base == nullptr)
        return {};
    return {base, bytes, base};
}

void system_release(const SystemBlock& block) { VirtualFree(block.base, 0, MEM_RELEASE); }

bool system_populate(void*, std::size_t) { return false; }

#else

// calloc promises less alignment than a cache line; the spare bytes let the start move.
SystemBlock system_zeroed(std::size_t bytes) {
    if (bytes > SIZE_MAX - LargeMemory::MinimumAlignment)
        return {};
    const std::size_t mapped = bytes + LargeMemory::MinimumAlignment;
    void* base = std::calloc(1, mapped);
    if (base == nullptr)
        return {};
    return {base, mapped, align_up(base, LargeMemory::MinimumAlignment)};
}

void system_release(const SystemBlock& block) { std::free(block.base); }

bool system_populate(void*, std::size_t) { return false; }

#endif

// Reading the first byte of each page and writing it back makes the system supply the page
// and changes nothing; volatile keeps the compiler from dropping a store of what was just
// read. The last byte is touched too, in case the block does not start on a page.
void touch_pages(void* start, std::size_t bytes) {
    volatile unsigned char* const p = static_cast<unsigned char*>(start);
    for (std::size_t offset = 0; offset < bytes; offset += PageBytes)
        p[offset] = p[offset];
    if (bytes > 0)
        p[bytes - 1] = p[bytes - 1];
}

}  // namespace

LargeMemory LargeMemory::zeroed(std::size_t bytes) {
    LargeMemory memory;
    const SystemBlock block = system_zeroed(bytes);
    if (block.base == nullptr)
        return memory;
    memory.start = block.start;
    memory.usable_bytes = bytes;
    memory.base = block.base;
    memory.mapped_bytes = block.mapped_bytes;
    return memory;
}

LargeMemory::LargeMemory(LargeMemory&& other) noexcept
    : start(std::exchange(other.start, nullptr)),
      usable_bytes(std::exchange(other.usable_bytes, 0)),
      base(std::exchange(other.base, nullptr)),
      mapped_bytes(std::exchange(other.mapped_bytes, 0)) {}

LargeMemory& LargeMemory::operator=(LargeMemory&& other) noexcept {
    if (this != &other) {
        release();
        start = std::exchange(other.start, nullptr);
        usable_bytes = std::exchange(other.usable_bytes, 0);
        base = std::exchange(other.base, nullptr);
        mapped_bytes = std::exchange(other.mapped_bytes, 0);
    }
    return *this;
}

LargeMemory::~LargeMemory() { release(); }

void LargeMemory::make_resident() {
    if (start == nullptr || system_populate(start, usable_bytes))
        return;
    touch_pages(start, usable_bytes);
}

void LargeMemory::release() {
    if (base != nullptr)
        system_release({base, mapped_bytes, start});
    start = nullptr;
    usable_bytes = 0;
    base = nullptr;
    mapped_bytes = 0;
}

}  // namespace korvane
