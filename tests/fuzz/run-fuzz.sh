#!/bin/bash
# Fuzzes the media checks with the library's real loaders behind them, then
# replays the corpus under valgrind, which also sees the library's own reads
# and writes. run-fuzz.sh [SECONDS]   (default 60)
set -u
seconds=${1:-60}
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$repo/build-fuzz
cmake -S "$repo/tests/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++ >"$build.configure.log" 2>&1 ||
    { cat "$build.configure.log" >&2; echo "Could not configure the fuzzer build (it needs clang)." >&2; exit 1; }
rm -f "$build.configure.log"
cmake --build "$build" -j"$(nproc)" >/dev/null || { echo "Could not build the fuzzer." >&2; exit 1; }

corpus=$build/corpus
mkdir -p "$corpus" "$build/findings"
# Limits: a load that takes 5 s is a hang, one allocation of 256 MB a runaway.
ASAN_OPTIONS=detect_leaks=0 "$build/media_fuzzer" -max_total_time="$seconds" -timeout=5 \
    -rss_limit_mb=2048 -malloc_limit_mb=256 -max_len=65536 -print_final_stats=1 \
    -artifact_prefix="$build/findings/" "$corpus" "$repo/tests/fuzz/seeds" >"$build/fuzz.log" 2>&1
status=$?
grep -E "^stat::number_of_executed_units|^Done" "$build/fuzz.log"
if [ $status -ne 0 ]; then
    grep -E "ERROR|passed the check|SUMMARY|Test unit written" "$build/fuzz.log" >&2
    echo "The fuzzer found an input that crashed, hung or overran (saved in $build/findings)." >&2
    exit 1
fi
if command -v valgrind >/dev/null; then
    valgrind -q --error-exitcode=9 "$build/media_replay" "$corpus"/* "$repo"/tests/fuzz/seeds/* ||
        { echo "valgrind saw the loaders misbehave on a file of the corpus." >&2; exit 1; }
fi
echo "Fuzzing found nothing."
