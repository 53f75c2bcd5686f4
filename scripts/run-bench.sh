#!/usr/bin/env bash
# Runs the benchmark programs; each prints "bench <name> ratio=<ours/reference> target=<limit>".
# Ends with a table of every figure and fails when a ratio is above its target
# or a benchmark program fails, naming them.
#   scripts/run-bench.sh [build dir]
#   BENCH=startup               only build/bench/bin/bench_startup
#   BENCH_TARGET_<name>=<limit> the limit of one figure instead of the printed one
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
BIN_DIR=$BUILD_DIR/bench/bin
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}

if [ -n "${BENCH:-}" ]; then
    programs=("$BIN_DIR/bench_$BENCH")
    if [ ! -x "${programs[0]}" ]; then
        echo "run-bench: no benchmark '$BENCH' in $BIN_DIR; there are:" \
            $(ls "$BIN_DIR" 2>/dev/null | sed -n 's/^bench_//p') >&2
        exit 2
    fi
else
    programs=()
    for b in "$BIN_DIR"/*; do
        [ -x "$b" ] && programs+=("$b")
    done
    if [ ${#programs[@]} -eq 0 ]; then
        echo "run-bench: no benchmark programs in $BIN_DIR" >&2
        exit 2
    fi
fi

rows=()   # name ratio target verdict
failed=() # what missed, for the last line
for b in "${programs[@]}"; do
    program=$(basename "$b")
    out=$(mktemp)
    "$b" --build-dir "$BUILD_DIR" | tee "$out"
    rc=${PIPESTATUS[0]}
    lines=0
    while read -r _ name rest; do
        lines=$((lines + 1))
        ratio=$(sed -n 's/.*ratio=\([0-9.]*\).*/\1/p' <<<"$rest")
        target=$(sed -n 's/.*target=\([0-9.]*\).*/\1/p' <<<"$rest")
        override=BENCH_TARGET_$name
        if [ -n "${!override:-}" ]; then
            target=${!override}
        fi
        if [ -z "$ratio" ] || [ -z "$target" ]; then
            verdict="UNREADABLE"
        elif awk -v r="$ratio" -v t="$target" 'BEGIN { exit !(r <= t) }'; then
            verdict="ok"
        else
            verdict="MISSED"
        fi
        rows+=("$name|${ratio:-?}|${target:-?}|$verdict")
        [ "$verdict" = ok ] || failed+=("$name (ratio ${ratio:-?}, target ${target:-?})")
    done < <(grep -E '^bench [A-Za-z0-9_]+ ' "$out")
    rm -f "$out"
    if [ "$rc" -ne 0 ] || [ "$lines" -eq 0 ]; then
        rows+=("$program|-|-|FAILED (exit $rc)")
        failed+=("$program (exit $rc, $lines figures)")
    fi
done

echo
printf '%-36s %8s %8s  %s\n' benchmark ratio target result
for row in "${rows[@]}"; do
    IFS='|' read -r name ratio target verdict <<<"$row"
    printf '%-36s %8s %8s  %s\n' "$name" "$ratio" "$target" "$verdict"
done
if [ ${#failed[@]} -gt 0 ]; then
    echo
    for f in "${failed[@]}"; do
        echo "run-bench: MISSED $f" >&2
    done
    exit 1
fi
echo
echo "run-bench: every figure within its target"
