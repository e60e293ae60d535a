# Wraps the CMake presets. `make test` is what CI runs.
.PHONY: all run bench fuzz deps build test test-linux test-asan test-windows windows package lint format clean

JOBS ?= $(shell nproc)

all: build

# Opens the window against the stand-in game.
run: deps
	@scripts/run-demo --check-display
	@JOBS=$(JOBS) scripts/run-demo --build
	@scripts/run-demo

deps:
	@scripts/install-deps

build: deps
	cmake --preset linux
	cmake --build --preset linux -j $(JOBS)

# Every step runs even when one fails; the failed ones are listed at the end.
test: deps
	@JOBS=$(JOBS) scripts/test-all

test-linux:
	cmake --preset linux
	cmake --build --preset linux -j $(JOBS)
	ctest --preset linux -j $(JOBS)

test-asan:
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

windows: deps
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS)

# The bridge's tests run the Linux programs too.
test-windows: windows build
	JOBS=$(JOBS) scripts/test-windows

# Runs the benchmarks and writes docs/performance.md; never part of test.
bench: build windows
	@scripts/bench

# Each fuzzer for RUNS runs (10 million unless told), under the sanitizers.
RUNS ?= 10000000
fuzz: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS) --target codec_fuzz caos_fuzz cos_fuzz frames_fuzz
	scripts/fuzz $(RUNS)

# The players' download: the three programs and a short README.
package: windows build
	scripts/package

lint:
	cmake --preset linux >/dev/null
	cmake --build --preset linux --target lint

format:
	cmake --preset linux >/dev/null
	cmake --build --preset linux --target format

clean:
	rm -rf build
