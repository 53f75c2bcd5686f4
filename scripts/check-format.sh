#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what .clang-format makes of it.
set -euo pipefail
cd "$(dirname "$0")/.."
# Many files per clang-format (its start costs more than a file), on every core; each
# difference is reported as "<file>:<line>:<column>: error: ...".
out=$(mktemp)
trap 'rm -f "$out"' EXIT
rc=0
git ls-files -z '*.cpp' '*.h' '*.c' |
    xargs -0 -P "$(nproc)" -n 64 clang-format --dry-run -Werror 2>"$out" >/dev/null || rc=$?
bad=$(sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/\1/p' "$out" | sort -u)
if [ -n "$bad" ]; then
    echo "These files differ from .clang-format (run: make format):"
    printf '  %s\n' $bad
    exit 1
fi
if [ "$rc" != 0 ]; then
    # clang-format failed without naming a difference: show why.
    cat "$out"
    exit 1
fi
