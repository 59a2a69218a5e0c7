# The two commands: `make demo` and `make test`. Both install what is missing first.
BUILD_DIR ?= build
TEST_DIR ?= build-test
BENCH_DIR ?= build-bench
JOBS ?= $(shell nproc)
CMAKE_GENERATOR ?= Ninja

.PHONY: all deps build test bench demo clean

all: build

deps:
	@sh scripts/install-deps.sh

# Optimised programs with debug info in build/bin.
build: deps
	cmake -S . -B $(BUILD_DIR) -G $(CMAKE_GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_BUILD_TESTS=OFF
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Every test, built with AddressSanitizer and UndefinedBehaviorSanitizer.
test: deps
	cmake -S . -B $(TEST_DIR) -G $(CMAKE_GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=ON
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --output-on-failure -j $(JOBS)

# Benchmarks, built in Release.
bench: deps
	cmake -S . -B $(BENCH_DIR) -G $(CMAKE_GENERATOR) -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_TESTS=OFF -DQM_BUILD_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS)
	@for b in $(BENCH_DIR)/bench/qm_*_bench; do echo "== $$b"; $$b || exit 1; done

# The main job on an embedded default: a data and settings folder of its own under build/.
demo: build
	sh scripts/demo.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) $(TEST_DIR) $(BENCH_DIR)
