#!/usr/bin/env bash
# Runs every benchmark program; each prints "bench <name> ratio=<ours/reference> target=<limit>".
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
status=0
for b in "$BUILD_DIR"/bench/bin/*; do
    [ -x "$b" ] || continue
    "$b" --build-dir "$BUILD_DIR" || status=$?
done
exit $status
