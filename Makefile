# The project's entry points. Each installs what its build is missing
# (scripts/setup) first: `make install`, `make run` and `make release` only
# what the release build needs; `make test` and `make bench` also what the
# tests and the benchmarks need.
JOBS ?= $(shell nproc)
# Plain `make run` runs the narrated demonstration.
# `make install` puts the release `vorn` in $(PREFIX)/bin (DESTDIR is honoured).
PREFIX ?= /usr/local
ARGS ?= demo
BUILD_ASAN := build/asan
BUILD_REL := build/release
BUILD_OPT := build/opt
CMAKE_GEN := -G Ninja

.PHONY: setup setup-test test run bench build release install clean

setup:
	@scripts/setup release

setup-test:
	@scripts/setup test

# The test build: everything under ASan + UBSan (-O1, the tests' own sources
# -O0, line tables for the sanitizers' reports), and first the tools of the
# long corpora once more in an optimised tree without sanitizers (-O2,
# assertions on), where those corpora run whole; the sanitized build runs a
# fixed slice of each.
build: setup-test
	@cmake -S . -B $(BUILD_OPT) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O2" >/dev/null
	@cmake --build $(BUILD_OPT) -j $(JOBS) --target vorn_corpus_tools
	@cmake -S . -B $(BUILD_ASAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DVORN_SANITIZE=ON \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DVORN_OPT_DIR=$(CURDIR)/$(BUILD_OPT) >/dev/null
	@cmake --build $(BUILD_ASAN) -j $(JOBS)

test: build
	@cd $(BUILD_ASAN) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 900

release: setup
	@cmake -S . -B $(BUILD_REL) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DVORN_TESTS=OFF >/dev/null
	@cmake --build $(BUILD_REL) -j $(JOBS) --target vorn

install: release
	@cmake --install $(BUILD_REL) --prefix $(PREFIX)

run: release
	@$(BUILD_REL)/src/vorn $(ARGS)

bench: setup-test
	@cmake -S . -B build/bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DVORN_TESTS=OFF -DVORN_BENCH=ON >/dev/null
	@cmake --build build/bench -j $(JOBS)
	@scripts/run-benchmarks build/bench

clean:
	rm -rf build
