# Thin wrapper over CMake: `make play` and `make test` are the two set-up commands.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps configure build play test clang-check bench clips format clean

deps:
	./scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

play: build
	./$(BUILD)/vorx

test: deps
	cmake -S . -B $(BUILD) -DVORX_WERROR=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The second compiler: the tree builds warning-free with Clang too (CI runs it after the tests).
clang-check: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-clang -DVORX_WERROR=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD)-clang -j $(JOBS)

bench: build
	./$(BUILD)/bench/vorx_bench

# The house clips of the menu's cross-promotion panel, encoded by tools/clipgen (committed).
clips: configure
	cmake --build $(BUILD) -j $(JOBS) --target clipgen
	./$(BUILD)/tools/clipgen/clipgen --out data/clips

format:
	git ls-files '*.h' '*.cpp' | xargs clang-format -i

# Regenerates the committed sound effects and music loops (data/sounds) with tools/synth.
.PHONY: sounds
sounds: configure
	cmake --build $(BUILD) --target synth -j $(JOBS)
	./$(BUILD)/tools/synth/synth --out data/sounds

clean:
	rm -rf $(BUILD) $(BUILD)-clang
