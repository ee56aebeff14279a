# Two set-up commands: `make play` and `make test`. Both install what is missing first.
PRESET ?= release
JOBS ?= $(shell nproc)

FUZZ_SECONDS ?= 30

.PHONY: play test test-asan fuzz deps build bench clean

deps:
	@tools/install-deps.sh

build: deps
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET) -j $(JOBS)

play: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target citybus
	tools/play.sh build/release/citybus

test: deps
	cmake --preset debug
	cmake --build --preset debug -j $(JOBS)
	ctest --preset debug

test-asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan

# Each fuzz target for FUZZ_SECONDS on its corpus; a crash fails (see docs/fuzzing.md).
fuzz: deps
	JOBS=$(JOBS) fuzz/run.sh $(FUZZ_SECONDS)

bench: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target citybus_bench
	build/release/bench/citybus_bench

clean:
	rm -rf build
