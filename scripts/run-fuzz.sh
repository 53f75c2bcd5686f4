#!/usr/bin/env bash
# Runs the libFuzzer targets of a fuzz build one after another and prints one
# line per target:  fuzz <name> execs=<n> crashes=<n> cov=<n> ft=<n>
#
#   bash scripts/run-fuzz.sh <fuzz build folder> [name ...]
#
# FUZZ_SECONDS  time per target (default 180)
# FUZZ_RUNS     also stop a target after this many inputs (optional)
# FUZZ_CORPUS   folder for the inputs found (default <build>/corpus/<name>)
# New inputs go to the corpus folder of the build; the seeds listed in
# <build>/fuzz_<name>.seeds are only read. A crash leaves its input in
# <build>/artifacts/<name>/ and makes the script end with status 1.
set -uo pipefail

build=${1:?usage: run-fuzz.sh <fuzz build folder> [name ...]}
shift
build=$(cd "$build" && pwd)
seconds=${FUZZ_SECONDS:-180}
runs=${FUZZ_RUNS:-}

# The PDF and options targets write a file per input and saving syncs it:
# in memory that costs nothing.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export TMPDIR=/dev/shm
fi

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
    for seeds in "$build"/fuzz_*.seeds; do
        [ -e "$seeds" ] || continue
        n=${seeds##*/fuzz_}
        names+=("${n%.seeds}")
    done
fi
if [ ${#names[@]} -eq 0 ]; then
    echo "run-fuzz: no fuzz targets in $build" >&2
    exit 2
fi

# What libFuzzer leaves for a failing input; a slow input (slow-unit-*, over ten
# seconds on a busy machine) is kept beside them but is no finding.
findings() {
    find "$1" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l
}

status=0
for name in "${names[@]}"; do
    exe="$build/fuzz_$name"
    seeds_file="$build/fuzz_$name.seeds"
    if [ ! -x "$exe" ] || [ ! -f "$seeds_file" ]; then
        echo "fuzz $name execs=0 crashes=0 error=not-built"
        status=1
        continue
    fi
    max_len=$(sed -n 's/^max_len=//p' "$seeds_file")
    seeds=()
    while IFS= read -r dir; do
        [ -n "$dir" ] && [ -d "$dir" ] && seeds+=("$dir")
    done < <(grep -v '^max_len=' "$seeds_file")
    corpus=${FUZZ_CORPUS:-$build/corpus}/$name
    artifacts="$build/artifacts/$name"
    mkdir -p "$corpus" "$artifacts"
    before=$(findings "$artifacts")
    log="$build/fuzz_$name.log"
    limit=(-max_total_time="$seconds")
    [ -n "$runs" ] && limit+=(-runs="$runs")
    "$exe" "${limit[@]}" -max_len="${max_len:-65536}" -rss_limit_mb=2048 -timeout=10 \
        -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" "${seeds[@]}" >"$log" 2>&1
    rc=$?
    crashes=$(($(findings "$artifacts") - before))
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    if [ -z "$execs" ]; then
        execs=$(grep -oE '^#[0-9]+' "$log" | tail -n 1 | tr -d '#')
    fi
    cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -n 1 | sed 's/cov: //')
    ft=$(grep -oE 'ft: [0-9]+' "$log" | tail -n 1 | sed 's/ft: //')
    if [ $rc -ne 0 ] && [ "$crashes" -eq 0 ]; then
        crashes=1 # ended badly without an artifact: see the log
    fi
    echo "fuzz $name execs=${execs:-0} crashes=$crashes cov=${cov:-0} ft=${ft:-0}"
    if [ "$crashes" -ne 0 ]; then
        echo "  log: $log; inputs: $artifacts/" >&2
        status=1
    fi
done
exit $status
