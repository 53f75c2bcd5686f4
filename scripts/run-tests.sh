#!/usr/bin/env bash
# Runs every test of a configured build, then the unit and database tests
# again under the address and undefined-behaviour sanitizers, then every
# fuzz target for a few seconds (FUZZ_SECONDS, default 10).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
JOBS=${JOBS:-$(nproc)}

export QT_QPA_PLATFORM=offscreen
# Tests must not depend on the desktop of whoever runs them.
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}

status=0
bash scripts/check-format.sh || status=$?
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" --timeout 600 || status=$?

if [ "${KRES_SKIP_SANITIZE:-0}" != "1" ]; then
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKRES_SANITIZE=ON -DKRES_BUILD_BENCH=OFF >/dev/null
    cmake --build build-asan -j "$JOBS" --target kres_tests_unit_db
    # Qt and fontconfig keep process-lifetime allocations; leak reports would only show those.
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --test-dir build-asan -L '^(unit|db)$' --output-on-failure -j "$JOBS" --timeout 900 || status=$?

    # Every parser of outside input, a short libFuzzer run each (clang, ASan and UBSan), seeded from the
    # stand-in's answers and the fixtures of the plain build.
    seeds=$(cd "$BUILD_DIR" && pwd)/testdata
    if cmake --build "$BUILD_DIR" -j "$JOBS" --target kres_fuzz_seeds kres_pdf_fixtures &&
        cmake -S fuzz -B build-fuzz -G Ninja -DKRES_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
            -DKRES_FUZZ_SEED_ROOT="$seeds" >/dev/null &&
        cmake --build build-fuzz -j "$JOBS"; then
        FUZZ_SECONDS=${FUZZ_SECONDS:-10} bash scripts/run-fuzz.sh build-fuzz || status=$?
    else
        status=1
    fi
fi
exit $status
