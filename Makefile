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

.PHONY: deps configure build game play test install clang-check sanitize bench clips icons fuzz \
	format format-check clean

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

# libFuzzer targets (fuzz/), built with Clang and the sanitizers; each runs FUZZ_SECONDS from its
# committed seeds and crash inputs. New inputs go to $(BUILD)-fuzz/corpus, crashes to
# $(BUILD)-fuzz/findings: commit a crash under fuzz/crashes/<target>/ so the tests replay it.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= arena nav prefs settings
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -DVORX_FUZZ=ON -DVORX_BUILD_TESTS=OFF \
		-DVORX_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD)-fuzz -j $(JOBS) $(addprefix --target fuzz_,$(FUZZ_TARGETS))
	@for t in $(FUZZ_TARGETS); do \
		mkdir -p $(BUILD)-fuzz/corpus/$$t $(BUILD)-fuzz/findings/$$t; \
		echo "fuzz_$$t: $(FUZZ_SECONDS) s"; \
		./$(BUILD)-fuzz/fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
			-artifact_prefix=$(BUILD)-fuzz/findings/$$t/ $(BUILD)-fuzz/corpus/$$t \
			fuzz/corpus/$$t $$(test -d fuzz/crashes/$$t && echo fuzz/crashes/$$t) || exit 1; \
	done

# The test suite under AddressSanitizer and UndefinedBehaviorSanitizer (CI runs it). Undefined
# behaviour stops the test; the only leak suppressed is the software GL driver's own.
SANITIZE_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 VORX_E2E_TIME_SCALE=3
sanitize: deps
	cmake -S . -B $(BUILD)-asan -DVORX_SANITIZE=ON -DVORX_WERROR=ON -DVORX_BUILD_BENCH=OFF \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD)-asan -j $(JOBS)
	cd $(BUILD)-asan && $(SANITIZE_ENV) ctest --output-on-failure -j $(JOBS)

bench: build
	./$(BUILD)/bench/vorx_bench

# The house clips of the menu's cross-promotion panel, encoded by tools/clipgen (committed).
clips: configure
	cmake --build $(BUILD) -j $(JOBS) --target clipgen
	./$(BUILD)/tools/clipgen/clipgen --out data/clips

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
	rm -rf $(BUILD) $(BUILD)-clang $(BUILD)-fuzz
