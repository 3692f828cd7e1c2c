# Thin wrapper over CMake.
#   make            builds the engine and the perft tool into build/release
#   make run        starts the engine (talk UCI to it on the console)
#   make test       builds everything and runs the tests, except the slow ones
#   make test-all   runs every test, the slow ones included
#   make release    builds the four console programs (Linux and Windows, x86-64 and 32-bit
#                   x86), statically linked, into build/dist; tools/check_release.sh checks them
# Extra CMake settings go through CMAKE_FLAGS, for example
#   make test CMAKE_FLAGS=-DKORVANE_WERROR=ON

BUILD_DIR := build/release
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build run test test-all release clean

all: build

# Configure once; configure again whenever settings are given, so they always take effect.
ifneq ($(strip $(CMAKE_FLAGS)),)
.PHONY: $(BUILD_DIR)/CMakeCache.txt
endif
$(BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/korvane

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) --label-exclude slow

test-all: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# Each platform has a build directory of its own under RELEASE_DIR; the programs are copied
# to DIST_DIR under names that say the platform. Linked statically and stripped, so that
# each is one file that runs without the compiler's runtime libraries (the flags reach
# CMake through LDFLAGS so that they add to the toolchain file's own).
RELEASE_DIR ?= build/platforms
DIST_DIR ?= build/dist
RELEASE_PLATFORMS := linux-x86-64 linux-x86 windows-x86-64 windows-x86
toolchain_linux-x86 := cmake/x86-32.cmake
toolchain_windows-x86-64 := cmake/mingw-w64-x86_64.cmake
toolchain_windows-x86 := cmake/mingw-w64-i686.cmake
exe_windows-x86-64 := .exe
exe_windows-x86 := .exe

release: $(RELEASE_PLATFORMS:%=release-%)

.PHONY: $(RELEASE_PLATFORMS:%=release-%)
$(RELEASE_PLATFORMS:%=release-%): release-%:
	LDFLAGS="-static -s" cmake -S . -B $(RELEASE_DIR)/$* -DCMAKE_BUILD_TYPE=Release \
	    -DKORVANE_TESTS=OFF \
	    $(if $(toolchain_$*),-DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/$(toolchain_$*)) $(CMAKE_FLAGS)
	cmake --build $(RELEASE_DIR)/$* -j $(JOBS) --target korvane
	mkdir -p $(DIST_DIR)
	cp $(RELEASE_DIR)/$*/korvane$(exe_$*) $(DIST_DIR)/korvane-$*$(exe_$*)

clean:
	rm -rf build
