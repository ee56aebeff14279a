# Two set-up commands: `make play` and `make test`. Both install what is missing first.
PRESET ?= release
JOBS ?= $(shell nproc)

.PHONY: play test test-asan deps build bench clean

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

bench: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target citybus_bench
	build/release/bench/citybus_bench

clean:
	rm -rf build
