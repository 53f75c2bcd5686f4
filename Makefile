# Entry points. Each target installs what it needs first.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
DEMO_DIR ?= $(CURDIR)/demo
CMAKE_FLAGS ?=

.PHONY: deps configure build test test-sanitize demo bench screenshots package package-check e2e format clean

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	bash scripts/run-tests.sh $(BUILD_DIR)

# Address and undefined-behaviour sanitizers over the unit and db tests.
test-sanitize: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKRES_SANITIZE=ON -DKRES_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest -L '^(unit|db)$$' --output-on-failure -j $(JOBS)

demo: build
	bash scripts/demo.sh $(BUILD_DIR) $(DEMO_DIR)

bench: build
	bash scripts/run-bench.sh $(BUILD_DIR)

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

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR) build-asan
