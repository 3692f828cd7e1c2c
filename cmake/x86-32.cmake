# Builds for 32-bit x86 on a 64-bit Linux host (Debian: g++-multilib).
#   cmake -S . -B build/x86-32 -DCMAKE_TOOLCHAIN_FILE=cmake/x86-32.cmake -DKORVANE_TESTS=OFF
# SSE2 arithmetic instead of the x87 unit: x87 keeps intermediates in 80 bits, so any
# floating-point work (such as expanding the evaluation parameters at start-up) could round
# differently from the 64-bit build and change the search.
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
