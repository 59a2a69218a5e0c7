# The two commands: `make demo` and `make test`. Both install what is missing first.
BUILD_DIR ?= build
TEST_DIR ?= build-test
BENCH_DIR ?= build-bench
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 10
JOBS ?= $(shell nproc)
# Paths relative to the checkout in ccache's keys, so another clone reuses the cache.
export CCACHE_BASEDIR := $(CURDIR)
CMAKE_GENERATOR ?= Ninja

.PHONY: all deps build test bench fuzz demo package clean

all: build

deps:
	@sh scripts/install-deps.sh

# Optimised programs with debug info in build/bin.
build: deps
	cmake -S . -B $(BUILD_DIR) -G $(CMAKE_GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_BUILD_TESTS=OFF
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Every test, built with AddressSanitizer and UndefinedBehaviorSanitizer. The benchmarks are
# built too (not run), so a change to the code they drive cannot leave them broken unseen.
test: deps
	cmake -S . -B $(TEST_DIR) -G $(CMAKE_GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=ON -DQM_BUILD_BENCH=ON
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --output-on-failure -j $(JOBS)

# Benchmarks, built in Release.
bench: deps
	cmake -S . -B $(BENCH_DIR) -G $(CMAKE_GENERATOR) -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_TESTS=OFF -DQM_BUILD_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS)
	@for b in $(BENCH_DIR)/bench/qm_*_bench; do echo "== $$b"; $$b || exit 1; done
	sh scripts/bench-parse.sh $(BENCH_DIR)/bin
	sh scripts/bench-monitor-memory.sh $(BENCH_DIR)/bin

# libFuzzer programs, built with clang in a folder of their own, each run for FUZZ_SECONDS.
# New inputs go to $(FUZZ_DIR)/corpus; fuzz/corpus/<name> and fuzz/<name>.dict seed them.
fuzz: deps
	@if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' | \
		clang++ -x c++ -fsanitize=fuzzer -o /dev/null - 2>/dev/null; then \
		echo "Installing clang with its fuzzer runtime"; \
		apt-get install -y -qq --no-install-recommends clang libclang-rt-dev; \
	fi
	cmake -S . -B $(FUZZ_DIR) -G $(CMAKE_GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQM_BUILD_TESTS=OFF -DQM_BUILD_FUZZ=ON
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target qm_fuzzers
	@status=0; for f in $(FUZZ_DIR)/bin/qm_*_fuzz; do \
		name=$$(basename $$f | sed 's/^qm_//; s/_fuzz$$//'); \
		mkdir -p $(FUZZ_DIR)/corpus/$$name; \
		dict=""; [ -f fuzz/$$name.dict ] && dict="-dict=fuzz/$$name.dict"; \
		seeds=""; [ -d fuzz/corpus/$$name ] && seeds="fuzz/corpus/$$name"; \
		echo "== $$f ($(FUZZ_SECONDS) s)"; \
		$$f -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 -artifact_prefix=$(FUZZ_DIR)/ $$dict \
			$(FUZZ_DIR)/corpus/$$name $$seeds || status=1; \
	done; exit $$status

# The Debian package of the optimised programs, in $(BUILD_DIR): quillmarten_<version>_<arch>.deb.
package: build
	cd $(BUILD_DIR) && cpack --config CPackConfig.cmake

# The main job on an embedded default: a data and settings folder of its own under build/.
demo: build
	sh scripts/demo.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) $(TEST_DIR) $(BENCH_DIR) $(FUZZ_DIR)
