# Wraps CMake; every target first installs what it is missing (see tools/install-deps).
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
WERROR ?= OFF
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Medians of interleaved repetitions: the machine's noise moves every case alike.
BENCH_FLAGS ?= --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true \
               --benchmark_report_aggregates_only=true

CONFIGURE = cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
            -DTAVELLINE_WARNINGS_AS_ERRORS=$(WERROR)

.PHONY: all deps build run test bench screenshot clean

all: build

deps:
	@tools/install-deps build

build: deps
	$(CONFIGURE)
	cmake --build $(BUILD_DIR) --parallel $(JOBS)

run: build
	@if [ -z "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  echo "There is no display to show the window on: run this in a desktop session, or as 'xvfb-run make run'." >&2; \
	  exit 1; \
	fi
	$(BUILD_DIR)/window/tavelline

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure --parallel $(JOBS)

bench: build
	$(BUILD_DIR)/bench/tally_bench $(BENCH_FLAGS) \
	  --benchmark_out=$(BUILD_DIR)/bench.csv --benchmark_out_format=csv
	@tools/bench-ratios $(BUILD_DIR)/bench.csv

screenshot: build
	@tools/install-deps screenshot
	tools/screenshot $(BUILD_DIR)/window/tavelline

clean:
	rm -rf $(BUILD_DIR)
