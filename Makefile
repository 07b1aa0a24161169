# Wraps CMake; every target first installs what it is missing (see tools/install-deps.sh).
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
WERROR ?= OFF
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Repetitions in rounds of one of each case, in a random order: each goal is the median of the
# ratios within a round, where the machine's speed (it moves from one second to the next) cancels.
BENCH_FLAGS ?= --benchmark_repetitions=30 --benchmark_min_time=0.05 \
               --benchmark_enable_random_interleaving=true --benchmark_display_aggregates_only=true

SANITIZE_DIR ?= build-sanitize
DEB_DIR ?= build-deb
PACKAGE_CHECK_DIR ?= build-package-check
PACKAGE_RELEASES ?= bookworm trixie forky
# The releases that get every gate; the others the build's own gates and hardening-check.
PACKAGE_FULL_RELEASES ?= $(PACKAGE_RELEASES)
DEBIAN_RELEASE ?= trixie
RELEASE_CHECK_DIR ?= build-release-check-$(DEBIAN_RELEASE)
RELEASE_CHECK_TARGETS ?= test deb
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
ARCH_DIR ?= build-arch
CROSS_DEB_DIR ?= build-cross-deb
CROSS_RELEASE ?= trixie

SOURCE_DIRS = runtime tally window tests bench tools fuzz
CXX_SOURCES = $(shell find $(SOURCE_DIRS) -name '*.cpp' -o -name '*.h' 2>/dev/null | sort)
# Findings stop the program at once; leaks count as findings.
SANITIZER_ENV = ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1 \
                UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

CONFIGURE = cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
            -DTAVELLINE_WARNINGS_AS_ERRORS=$(WERROR)
# The program alone needs neither the test nor the benchmark libraries.
PROGRAM_ONLY = -DBUILD_TESTING=OFF -DTAVELLINE_BENCHMARK=OFF
EVERYTHING = -DBUILD_TESTING=ON -DTAVELLINE_BENCHMARK=ON -DTAVELLINE_WINDOW_TESTS=ON

.PHONY: all deps build build-all run test bench check screenshot deb package-check release-check \
        release arch-check cross-deb clean

all: build

deps:
	@tools/install-deps.sh build

build: deps
	$(CONFIGURE) $(PROGRAM_ONLY)
	cmake --build $(BUILD_DIR) --parallel $(JOBS)

# The program with its tests, the benchmark and the developer tools.
build-all:
	@tools/install-deps.sh build test window-test screen-reader-test desktop-test bench
	$(CONFIGURE) $(EVERYTHING)
	cmake --build $(BUILD_DIR) --parallel $(JOBS)

# Without a display it says what gives it a virtual one: xvfb-run, with its xauth, installed first
# where they are missing.
run: build
	@if [ -z "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  echo "There is no display to show the window on: run this in a desktop session, or on a virtual display:" >&2; \
	  command -v xvfb-run >/dev/null && command -v xauth >/dev/null || \
	    echo "  $$([ "$$(id -u)" = 0 ] || echo 'sudo ')apt-get install xvfb xauth" >&2; \
	  echo "  xvfb-run make run" >&2; \
	  exit 1; \
	fi
	$(BUILD_DIR)/window/tavelline

test: build-all
	ctest --test-dir $(BUILD_DIR) --output-on-failure --parallel $(JOBS)

bench: build-all
	$(BUILD_DIR)/bench/tally_bench $(BENCH_FLAGS) \
	  --benchmark_out=$(BUILD_DIR)/bench.json --benchmark_out_format=json
	$(BUILD_DIR)/bench/startup_bench 20 $(BUILD_DIR)/window/tavelline \
	  $(BUILD_DIR)/bench/startup_floor >$(BUILD_DIR)/startup.txt
	@tools/bench_ratios.py $(BUILD_DIR)/bench.json $(BUILD_DIR)/startup.txt

# Formatting, static analysis, the randomness of the tally's bits, a fuzzing run of the text
# conversion, and last the whole test suite under AddressSanitizer and UBSan.
check: build-all
	@tools/install-deps.sh check
	clang-format --dry-run --Werror $(CXX_SOURCES)
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DTAVELLINE_FUZZ=ON -DBUILD_TESTING=OFF -DTAVELLINE_WARNINGS_AS_ERRORS=$(WERROR)
	cmake --build $(FUZZ_DIR) --parallel $(JOBS) --target number_text_fuzz
	run-clang-tidy -quiet -j $(JOBS) -p $(BUILD_DIR) '/($(subst $() ,|,$(SOURCE_DIRS)))/[^/]*\.cpp$$'
	run-clang-tidy -quiet -j $(JOBS) -p $(FUZZ_DIR) '/fuzz/[^/]*\.cpp$$'
	tools/check-randomness.sh $(BUILD_DIR)/tools/bitstream
	tools/run-fuzzer.sh $(FUZZ_DIR)/fuzz/number_text_fuzz $(FUZZ_SECONDS)
	cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVELLINE_SANITIZE=ON \
	  -DTAVELLINE_WARNINGS_AS_ERRORS=$(WERROR)
	cmake --build $(SANITIZE_DIR) --parallel $(JOBS)
	# All but the test with the real Orca, which make test runs: the sanitizers slow the program
	# past the 100 ms in which Qt 6.4 wants Orca's answer to each key (keyEventError), and libdbus
	# leaks a message in its teardown while Orca is still talking to it: neither is the program's.
	$(SANITIZER_ENV) ctest --test-dir $(SANITIZE_DIR) --output-on-failure --parallel $(JOBS) -LE orca

screenshot: build
	@tools/install-deps.sh screenshot
	tools/screenshots.sh $(BUILD_DIR)/window/tavelline

# dist/tavelline_<version>_<arch>.deb, built from a copy of the tree in $(DEB_DIR).
deb:
	@tools/install-deps.sh build test deb
	tools/build-deb.sh $(DEB_DIR) $(JOBS)

# The package through Debian's own gates on Debian 12, Debian 13 and testing (PACKAGE_RELEASES):
# sbuild with its lintian, piuparts (with the upgrade from the previous version) and
# autopkgtest, then blhc, autopkgtest as root, hardening-check and reprotest.
package-check:
	@tools/install-deps.sh package-check
	FULL_RELEASES="$(PACKAGE_FULL_RELEASES)" tools/package-check.sh $(PACKAGE_CHECK_DIR) $(JOBS) \
	  $(PACKAGE_RELEASES)

# make test and make deb (RELEASE_CHECK_TARGETS) in a fresh Debian 13 (DEBIAN_RELEASE=bookworm:
# 12, forky: testing) from a git clone of HEAD, as a new user would run them, in a system of
# mmdebstrap.
release-check:
	@tools/install-deps.sh release-check
	WERROR=$(WERROR) tools/release-check.sh $(RELEASE_CHECK_DIR) $(JOBS) $(DEBIAN_RELEASE) \
	  $(RELEASE_CHECK_TARGETS)

# A release is a new entry in debian/changelog: make release VERSION=X.Y.Z [NOTES=FILE] (one
# change a line; without NOTES the entry opens in the editor). Everything else reads the version
# from there.
release:
	@tools/install-deps.sh release
	tools/new-release.sh "$(VERSION)" $(NOTES)

# The Qt-free core cross-built for arm64, armhf, s390x, riscv64 and i386 and tested on each.
arch-check:
	@tools/install-deps.sh arch-check
	WERROR=$(WERROR) tools/arch-check.sh $(ARCH_DIR) $(JOBS)

# The whole package cross-built for arm64 with its tests on, in a clean Debian 13, and linted there.
cross-deb:
	@tools/install-deps.sh cross-deb
	tools/cross-deb.sh $(CROSS_DEB_DIR) $(JOBS) $(CROSS_RELEASE)

clean:
	rm -rf --one-file-system $(BUILD_DIR) $(SANITIZE_DIR) $(FUZZ_DIR) $(DEB_DIR) $(PACKAGE_CHECK_DIR) \
	  build-release-check-* $(ARCH_DIR) $(CROSS_DEB_DIR) dist
