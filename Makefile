# Thin wrapper over CMake: `make play` and `make test` are the two set-up commands.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps configure build play test clang-check bench clips fuzz format clean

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

# libFuzzer targets (Clang, the whole tree instrumented): each fuzz/NAME.cpp runs FUZZ_SECONDS
# over its committed corpus fuzz/corpus/NAME/. New inputs go to $(BUILD)-fuzz/corpus/NAME/,
# crashing inputs to $(BUILD)-fuzz/crashes/ (add those to the committed corpus: the tests
# replay every file of it).
FUZZ_SECONDS ?= 60
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -DVORX_FUZZ=ON -DVORX_BUILD_TESTS=OFF \
	  -DVORX_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD)-fuzz -j $(JOBS)
	@set -e; mkdir -p $(BUILD)-fuzz/crashes; for src in fuzz/*.cpp; do \
	  name=$$(basename $$src .cpp); mkdir -p $(BUILD)-fuzz/corpus/$$name fuzz/corpus/$$name; \
	  echo "== $$name: $(FUZZ_SECONDS) s"; \
	  ./$(BUILD)-fuzz/fuzz/$$name -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=$(BUILD)-fuzz/crashes/$$name- $(BUILD)-fuzz/corpus/$$name \
	    fuzz/corpus/$$name; \
	done

format:
	git ls-files '*.h' '*.cpp' | xargs clang-format -i

# Regenerates the committed sound effects and music loops (data/sounds) with tools/synth.
.PHONY: sounds
sounds: configure
	cmake --build $(BUILD) --target synth -j $(JOBS)
	./$(BUILD)/tools/synth/synth --out data/sounds

clean:
	rm -rf $(BUILD) $(BUILD)-clang
