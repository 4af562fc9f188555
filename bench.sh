#!/bin/bash
# Builds a release build and measures the game against its limits on a
# virtual X server and a real-time sound server; prints the table and writes
# it to docs/PERFORMANCE.md.   ./bench.sh [smoke]
set -u
cd "$(dirname "$0")"
source scripts/packages.sh
scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" || exit 1
build=${BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null || { echo "Could not configure the release build." >&2; exit 1; }
cmake --build "$build" -j"$(nproc)" >/dev/null || { echo "Could not build the release build." >&2; exit 1; }
# A screen with room for the game at --scale 3 (1920x1440).
export E2E_SCREEN=2048x1536x24
exec tests/e2e/run-e2e.sh "$PWD/bench/measure.sh" none "$PWD" "$PWD/$build" "$PWD" "$@"
