# Thin wrapper over CMake: `make play` and `make test` are the two set-up commands.
BUILD ?= build
JOBS ?= $(shell nproc)
# Warnings are errors in every build of the tree; WERROR=OFF for a compiler it was not checked
# with.
WERROR ?= ON
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
# One configuration for every target that builds in $(BUILD): play, test, bench and install
# share its objects, so switching between them rebuilds nothing.
CONFIGURE = cmake -S . -B $(BUILD) -DVORX_WERROR=$(WERROR) $(CMAKE_FLAGS)

.PHONY: deps configure build game play test install clang-check bench clips icons fuzz format \
	format-check clean

deps:
	./scripts/install-deps.sh

configure: deps
	$(CONFIGURE)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Only what playing needs: the game and the libraries under it (no tests, benchmarks or tools).
game: configure
	cmake --build $(BUILD) -j $(JOBS) --target vorx

play: game
	./$(BUILD)/vorx

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The game, its data, the desktop entry, icons and metainfo under $(PREFIX).
install: game
	cmake --install $(BUILD) --prefix $(PREFIX)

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

# Fails on any file `make format` would change (CI runs it).
format-check:
	git ls-files '*.h' '*.cpp' | xargs clang-format --dry-run -Werror

# Regenerates the committed sound effects and music loops (data/sounds) with tools/synth.
.PHONY: sounds
sounds: configure
	cmake --build $(BUILD) --target synth -j $(JOBS)
	./$(BUILD)/tools/synth/synth --out data/sounds

# Renders the committed desktop icons (dist/icons) with tools/icongen.
icons: configure
	cmake --build $(BUILD) --target icongen -j $(JOBS)
	./$(BUILD)/tools/icongen/icongen --out dist/icons

clean:
	rm -rf $(BUILD) $(BUILD)-clang
