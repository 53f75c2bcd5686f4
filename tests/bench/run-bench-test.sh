#!/usr/bin/env bash
# scripts/run-bench.sh on stand-in benchmark programs: what it runs, its table,
# its exit status, and the names it gives for a miss.
#   run-bench-test.sh <run-bench.sh>
set -uo pipefail
RUNNER=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bench/bin"
# Two figures within target, one program that fails after printing a line.
cat >"$work/bench/bin/bench_fast" <<'SH'
#!/bin/sh
echo "# fast: ours 12 ms, reference 10 ms"
echo "bench fast ratio=1.20 target=1.5"
echo "bench fast_rss ratio=0.90 target=1.4 (peak 30 MB)"
SH
cat >"$work/bench/bin/bench_broken" <<'SH'
#!/bin/sh
echo "bench broken ratio=1.00 target=2"
exit 3
SH
chmod +x "$work/bench/bin/"*

failures=0
# expect <case> <wanted status: 0 or nonzero> <pattern the output must hold> [env...]
expect() {
    local name=$1 want=$2 pattern=$3
    shift 3
    local out rc before=$failures
    out=$(env "$@" bash "$RUNNER" "$work" 2>&1)
    rc=$?
    if { [ "$want" = 0 ] && [ $rc -ne 0 ]; } || { [ "$want" != 0 ] && [ $rc -eq 0 ]; }; then
        echo "FAIL $name: exit status $rc" >&2
        failures=$((failures + 1))
    fi
    if ! grep -Eq -- "$pattern" <<<"$out"; then
        echo "FAIL $name: output lacks /$pattern/" >&2
        failures=$((failures + 1))
    fi
    if [ $failures -gt $before ]; then
        echo "--- output of $name:" >&2
        echo "$out" >&2
    fi
}

expect "one benchmark within its targets" 0 "fast_rss +0.90 +1.4 +ok" BENCH=fast
expect "its lines are printed as they come" 0 "^# fast: ours 12 ms" BENCH=fast
expect "a target lowered from outside is missed" nonzero "MISSED fast \(ratio 1.20, target 1.1\)" \
    BENCH=fast BENCH_TARGET_fast=1.1
expect "the other figure keeps its own target" nonzero "fast_rss +0.90 +1.4 +ok" \
    BENCH=fast BENCH_TARGET_fast=1.1
expect "a failing benchmark program is named" nonzero "MISSED bench_broken \(exit 3" BENCH=broken
expect "all programs run without a selection" nonzero "fast +1.20 +1.5 +ok"
expect "an unknown benchmark is refused" nonzero "no benchmark 'nosuch'.*(broken|fast)" BENCH=nosuch
exit $((failures > 0))
