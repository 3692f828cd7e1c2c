#pragma once

// A hint that the memory at an address will be read soon, so that the cache line is on its
// way while other work runs. It never changes what a program computes: where the compiler
// offers no such hint the call does nothing.

namespace korvane {

inline void prefetch(const void* address) {
#if defined(__GNUC__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

}  // namespace korvane
