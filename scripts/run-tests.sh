#!/usr/bin/env bash
# The test run of `make test` and CI:
#   1. the format check;
#   2. every test under the address and undefined-behaviour sanitizers (build-asan);
#   3. the threaded tests under the thread sanitizer (build-tsan; kres_test THREADED);
#   4. in a plain build (the first argument, default build/), the few test programs that check what a
#      sanitizer's runtime takes over (fault handlers, the throw hook; kres_test UNSANITIZED);
#   5. every fuzz target for a few seconds (FUZZ_SECONDS, default 10), seeded from build-asan.
# Each build makes only what its tests need. A test that fails in a sanitizer build gets one more try
# (instrumented code is several times slower, and some tests wait for a server or a worker), but any
# sanitizer report fails the run, retried or not.
#
# KRES_SKIP_SANITIZE=1: only the format check and every test of the plain build given (which must be
#   built), the quick check before landing.
# KRES_ONLY_SANITIZE=1: only the two sanitizer builds.
# KRES_TSAN_ALL=ON: the thread sanitizer also runs the THREADED_LONG test programs.
# KRES_SKIP_FUZZ=1: no fuzz run.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
JOBS=${JOBS:-$(nproc)}

export QT_QPA_PLATFORM=offscreen
# Tests must not depend on the desktop of whoever runs them.
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}

status=0
started=$(date +%s)
summary=()
step() { echo "== $* (+$(($(date +%s) - started)) s)"; }
# What failed is said again at the end, where a shortened log still shows it.
fail() { echo "!! $*"; summary+=("$*"); status=1; }
finish() {
    local line
    for line in "${summary[@]}"; do
        echo "!! $line"
    done
    step "done (status $status)"
    exit $status
}

# Debug info is kept to line tables: the reports still name files and lines, the builds link faster.
SAN_FLAGS=(-G Ninja -DCMAKE_BUILD_TYPE=Debug -DKRES_BUILD_BENCH=OFF
           -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1)

# Runs the ctest tests of a sanitizer build; its reports go to files, which fail the run.
sanitized_ctest() {
    local dir=$1 reports=$1/sanitizer-reports
    rm -rf "$reports"
    mkdir -p "$reports"
    # Qt and fontconfig keep process-lifetime allocations; leak reports would only show those.
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:log_path=$PWD/$reports/asan \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:log_path=$PWD/$reports/ubsan \
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:log_path=$PWD/$reports/tsan \
        ctest --test-dir "$dir" --output-on-failure -j "$JOBS" --repeat until-pass:2 2>&1 |
        tee "$dir/ctest-output.log" || fail "tests in $dir"
    # A test that passed on its retry is named too: it is a flaw waiting for a slower machine.
    local t
    while read -r t; do
        summary+=("failed in $dir: $t")
    done < <(sed -nE 's/.*Test +#[0-9]+: ([^ ]+) .*\*\*\*(Failed|Timeout|Exception).*/\1 (\2)/p' \
        "$dir/ctest-output.log" | sort | uniq -c | sed -E 's/^ *([0-9]+) (.*)$/\2, \1 of its tries/')
    if compgen -G "$reports/*" >/dev/null; then
        local r first="" line where=()
        for r in "$reports"/*; do
            echo "---- $r"
            head -c 20000 "$r"
            first+=" $(basename "$r") [$(grep -m1 -E 'ERROR|WARNING|runtime error' "$r" | head -c 200 || true)]"
            # Where the report points: the accesses and their innermost frames.
            while IFS= read -r line; do
                where+=("  $(basename "$r"): ${line:0:240}")
            done < <(grep -E '^ *(ERROR|WARNING|SUMMARY|Location is|#[0-3] )| by (main )?thread|runtime error' "$r" | head -n 24 || true)
        done
        fail "sanitizer reports in $dir:$first"
        summary+=("${where[@]}")
    fi
}

step format
bash scripts/check-format.sh || fail "format"

if [ "${KRES_SKIP_SANITIZE:-0}" = "1" ]; then
    step "every test in $BUILD_DIR"
    ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" --timeout 600 || fail "tests in $BUILD_DIR"
    finish
fi

step "address and undefined-behaviour sanitizers: build"
cmake -S . -B build-asan "${SAN_FLAGS[@]}" -DKRES_SANITIZE=ON >/dev/null
if cmake --build build-asan -j "$JOBS" --target kres_tests_all kres_fuzz_seeds kres_pdf_fixtures; then
    step "address and undefined-behaviour sanitizers: every test"
    sanitized_ctest build-asan
else
    fail "build-asan"
fi

step "thread sanitizer: build"
cmake -S . -B build-tsan "${SAN_FLAGS[@]}" -DKRES_TSAN=ON -DKRES_TSAN_ALL="${KRES_TSAN_ALL:-OFF}" >/dev/null
if cmake --build build-tsan -j "$JOBS" --target kres_tests_threaded; then
    step "thread sanitizer: the threaded tests"
    sanitized_ctest build-tsan
else
    fail "build-tsan"
fi

if [ "${KRES_ONLY_SANITIZE:-0}" != "1" ]; then
    step "plain build: what the sanitizers take over"
    [ -f "$BUILD_DIR/CMakeCache.txt" ] || cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    if cmake --build "$BUILD_DIR" -j "$JOBS" --target kres_tests_unsanitized; then
        while read -r program; do
            [ -n "$program" ] || continue
            "$program" || fail "$program"
        done <"$BUILD_DIR/unsanitized-tests.txt"
    else
        fail "$BUILD_DIR"
    fi
fi

if [ "${KRES_ONLY_SANITIZE:-0}" != "1" ] && [ "${KRES_SKIP_FUZZ:-0}" != "1" ]; then
    # Every parser of outside input, a short libFuzzer run each (clang, ASan and UBSan), seeded from the
    # stand-in's answers and the PDF fixtures.
    step "fuzz: build"
    if cmake -S fuzz -B build-fuzz -G Ninja -DKRES_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
        -DKRES_FUZZ_SEED_ROOT="$PWD/build-asan/testdata" >/dev/null &&
        cmake --build build-fuzz -j "$JOBS"; then
        step "fuzz: every target"
        FUZZ_SECONDS=${FUZZ_SECONDS:-10} bash scripts/run-fuzz.sh build-fuzz || fail "fuzz"
    else
        fail "build-fuzz"
    fi
fi

finish
