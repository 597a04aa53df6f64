# Front door: each target installs what is missing, configures, builds and runs.
.PHONY: all deps demo test asan-test bench fuzz fuzz-ci clean

JOBS ?= $(shell nproc 2>/dev/null || echo 2)

all: test

deps:
	@scripts/install-deps.sh build

# Only the module, the tool and the gallery's picture tool: no tests in the demo's build.
demo: deps
	cmake --preset release
	cmake --build --preset demo -j $(JOBS)
	scripts/demo.sh build/release/bin out/demo

test:
	@scripts/install-deps.sh test
	cmake --preset debug
	cmake --build --preset debug -j $(JOBS)
	ctest --preset debug
	@grep -h -E '^(fault sweep|memory exhaustion):' build/debug/Testing/Temporary/LastTest.log || true

asan-test:
	@scripts/install-deps.sh test
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan
	@grep -h -E '^(fault sweep|memory exhaustion):' build/asan/Testing/Temporary/LastTest.log || true

bench:
	@scripts/install-deps.sh bench
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	BEFORE=$(BEFORE) scripts/bench.sh build/bench

fuzz:
	@scripts/install-deps.sh fuzz
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	scripts/fuzz.sh build/fuzz $(or $(FUZZ_SECONDS),600)

fuzz-ci:
	@scripts/install-deps.sh fuzz
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	scripts/fuzz.sh build/fuzz $(or $(FUZZ_SECONDS),60)

clean:
	rm -rf build out
