# Thin wrapper over CMake.
#   make            builds the engine and the perft tool into build/release
#   make run        starts the engine (talk UCI to it on the console)
#   make test       builds everything and runs the tests, except the slow ones
#   make test-all   runs every test, the slow ones included
# Extra CMake settings go through CMAKE_FLAGS, for example
#   make test CMAKE_FLAGS=-DKORVANE_WERROR=ON

BUILD_DIR := build/release
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build run test test-all clean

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

clean:
	rm -rf build
