# Entry points. Each target installs what it needs first.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
DEMO_DIR ?= $(CURDIR)/demo
CMAKE_FLAGS ?=

.PHONY: deps configure build test test-sanitize demo bench screenshots package package-check e2e format clean \
	fuzz fuzz-build fuzz-ci

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Builds only what the tests need: the two sanitizer builds and a small part of the plain one.
test: configure
	JOBS=$(JOBS) bash scripts/run-tests.sh $(BUILD_DIR)

# Only the sanitizer part of `make test`: every test under AddressSanitizer and UBSan, and every
# threaded test under ThreadSanitizer, also those `make test` leaves out for time (THREADED_LONG).
test-sanitize: deps
	KRES_ONLY_SANITIZE=1 KRES_TSAN_ALL=ON JOBS=$(JOBS) bash scripts/run-tests.sh

demo: build
	bash scripts/demo.sh $(BUILD_DIR) $(DEMO_DIR)

# Every benchmark, or only BENCH=<name> (build/bench/bin/bench_<name>, built alone); fails on a
# missed target. BENCH_TARGET_<figure>=<limit> replaces one figure's target.
bench: configure
ifdef BENCH
	cmake --build $(BUILD_DIR) -j $(JOBS) --target bench_$(BENCH)
else
	cmake --build $(BUILD_DIR) -j $(JOBS)
endif
	BENCH=$(BENCH) bash scripts/run-bench.sh $(BUILD_DIR)

screenshots: build
	cmake --build $(BUILD_DIR) --target screenshots

# The Debian package of the machine-wide installation (build/kresvolin_<version>_<arch>.deb).
package: build
	cmake --build $(BUILD_DIR) --target package

# Installs the package, starts the program from its desktop entry, removes it again (needs root).
package-check: package
	bash scripts/check-package.sh $(BUILD_DIR)

# Drives the installed program through a letter's whole life under Xvfb, against the stand-in.
e2e: package
	bash scripts/e2e.sh $(BUILD_DIR)

# libFuzzer targets (clang, address and undefined-behaviour sanitizers) with
# seeds from the normal build; FUZZ_SECONDS per target.
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 180
FUZZ_JOBS ?= 2
fuzz-build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target kres_fuzz_seeds kres_pdf_fixtures
	cmake -S fuzz -B $(FUZZ_DIR) -G Ninja -DKRES_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
		-DKRES_FUZZ_SEED_ROOT=$(abspath $(BUILD_DIR))/testdata
	cmake --build $(FUZZ_DIR) -j $(FUZZ_JOBS)

fuzz: fuzz-build
	FUZZ_SECONDS=$(FUZZ_SECONDS) bash scripts/run-fuzz.sh $(FUZZ_DIR)

# The short form for CI: a few seconds per target.
fuzz-ci:
	$(MAKE) fuzz FUZZ_SECONDS=10

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR) build-asan build-tsan $(FUZZ_DIR)
