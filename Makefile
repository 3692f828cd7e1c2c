# Thin wrapper over CMake.
#   make            builds the engine and the perft tool into build/release, optimised with
#                   a profile of the engine's benchmark (PGO=off: without)
#   make run        starts the engine (talk UCI to it on the console)
#   make test       builds everything and runs the tests, except the slow ones
#   make test-all   runs every test, the slow ones included
#   make format     lays out every C++ source by .clang-format (format-check: only reports)
#   make release    builds the four console programs (Linux and Windows, x86-64 and 32-bit
#                   x86), statically linked, into build/dist; tools/check_release.sh checks them
# Extra CMake settings go through CMAKE_FLAGS, for example
#   make test CMAKE_FLAGS=-DKORVANE_WERROR=ON

BUILD_DIR := build/release
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

# The engine in BUILD_DIR is optimised for how it actually runs: an instrumented engine built
# in PROFILE_DIR plays the "bench" searches in both styles and records which branches and
# calls are hot, and the build reads that record. The record is made again whenever the instrumented engine
# changes. The search is the same either way; `make PGO=off` builds without the record.
PGO ?= on
PROFILE_DIR := build/profile
PROFILE_DATA := $(CURDIR)/$(PROFILE_DIR)/data
ifeq ($(PGO),on)
PROFILE_USE := $(PROFILE_DATA)
PROFILE_STEP := profile
else
PROFILE_USE :=
PROFILE_STEP :=
endif

.PHONY: all build profile run test test-all release clean format format-check

all: build

# Configure once; configure again whenever settings are given or the profile setting
# changed, so they always take effect.
build: $(PROFILE_STEP)
	@if [ ! -f $(BUILD_DIR)/CMakeCache.txt ] || [ -n "$(strip $(CMAKE_FLAGS))" ] \
	    || ! grep -qx 'KORVANE_PROFILE_USE:PATH=$(PROFILE_USE)' $(BUILD_DIR)/CMakeCache.txt; then \
	    echo cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release \
	        -DKORVANE_PROFILE_USE=$(PROFILE_USE) $(CMAKE_FLAGS); \
	    cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release \
	        -DKORVANE_PROFILE_USE=$(PROFILE_USE) $(CMAKE_FLAGS) || exit 1; \
	fi
	cmake --build $(BUILD_DIR) -j $(JOBS)

profile:
	@[ -f $(PROFILE_DIR)/CMakeCache.txt ] || cmake -S . -B $(PROFILE_DIR) \
	    -DCMAKE_BUILD_TYPE=Release -DKORVANE_TESTS=OFF -DKORVANE_PROFILE_GENERATE=$(PROFILE_DATA)
	cmake --build $(PROFILE_DIR) -j $(JOBS) --target korvane
	@if [ ! -f $(PROFILE_DATA)/recorded ] || [ $(PROFILE_DIR)/korvane -nt $(PROFILE_DATA)/recorded ]; then \
	    echo "recording the profile (bench)"; \
	    rm -rf $(PROFILE_DATA) && mkdir -p $(PROFILE_DATA) \
	    && printf 'bench\nsetoption name SearchStyle value Modern\nbench\n' \
	        | ./$(PROFILE_DIR)/korvane > /dev/null \
	    && touch $(PROFILE_DATA)/recorded; \
	fi

run: build
	./$(BUILD_DIR)/korvane

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) --label-exclude slow

test-all: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# Each platform is configured by its preset release-<platform> (CMakePresets.json: the
# toolchain, and static linking and stripping, so that each program is one file that runs
# without the compiler's runtime libraries) in a build directory of its own under
# RELEASE_DIR; the programs are copied to DIST_DIR under names that say the platform.
RELEASE_DIR ?= build/platforms
DIST_DIR ?= build/dist
RELEASE_PLATFORMS := linux-x86-64 linux-x86 windows-x86-64 windows-x86
exe_windows-x86-64 := .exe
exe_windows-x86 := .exe

release: $(RELEASE_PLATFORMS:%=release-%)

.PHONY: $(RELEASE_PLATFORMS:%=release-%)
$(RELEASE_PLATFORMS:%=release-%): release-%:
	cmake --preset release-$* -B $(RELEASE_DIR)/$* $(CMAKE_FLAGS)
	cmake --build $(RELEASE_DIR)/$* -j $(JOBS) --target korvane
	mkdir -p $(DIST_DIR)
	cp $(RELEASE_DIR)/$*/korvane$(exe_$*) $(DIST_DIR)/korvane-$*$(exe_$*)

# Every C++ file of the work tree, committed or not yet added (ignored files aside), laid out
# by .clang-format; CI runs the check.
CLANG_FORMAT ?= clang-format
FORMAT_SOURCES = $(shell git ls-files --cached --others --exclude-standard '*.cpp' '*.h')

format:
	@$(CLANG_FORMAT) -i $(FORMAT_SOURCES)

format-check:
	@$(CLANG_FORMAT) --dry-run --Werror $(FORMAT_SOURCES) && echo "every C++ source is laid out by .clang-format"

clean:
	rm -rf build
