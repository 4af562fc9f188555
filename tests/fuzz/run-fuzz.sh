#!/bin/bash
# Fuzzes what reads outside input: the media checks with the library's real
# loaders behind them (then the corpus replayed under valgrind, which also
# sees the library's own reads and writes), and the reader of recordings
# with the rules behind it for half the time, the network messages with the
# match they feed for a quarter, and the file of what auto learnt and the
# player's settings, what strangers send online and a translation
# catalogue for an eighth each.
#   run-fuzz.sh [SECONDS]   (default 60)
set -u
seconds=${1:-60}
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$repo/build-fuzz
cmake -S "$repo/tests/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++ >"$build.configure.log" 2>&1 ||
    { cat "$build.configure.log" >&2; echo "Could not configure the fuzzer build (it needs clang)." >&2; exit 1; }
rm -f "$build.configure.log"
cmake --build "$build" -j"$(nproc)" >/dev/null || { echo "Could not build the fuzzer." >&2; exit 1; }
mkdir -p "$build/findings"

# fuzz NAME SECONDS CORPUS SEEDS: one target; its figures, or what it found.
# Limits: an input that takes 5 s is a hang, one allocation of 256 MB a runaway.
fuzz() {
    local name=$1 time=$2 corpus=$3 seeds=$4
    mkdir -p "$corpus"
    ASAN_OPTIONS=detect_leaks=0 "$build/$name" -max_total_time="$time" -timeout=5 \
        -rss_limit_mb=2048 -malloc_limit_mb=256 -max_len=65536 -print_final_stats=1 \
        -artifact_prefix="$build/findings/$name-" "$corpus" "$seeds" >"$build/$name.log" 2>&1
    local status=$?
    echo "$name:"
    grep -E "^stat::number_of_executed_units|^Done" "$build/$name.log"
    if [ $status -ne 0 ]; then
        grep -E "ERROR|passed the check|SUMMARY|Test unit written" "$build/$name.log" >&2
        echo "The fuzzer $name found an input that crashed, hung or overran (saved in $build/findings)." >&2
        exit 1
    fi
}

fuzz media_fuzzer "$seconds" "$build/corpus" "$repo/tests/fuzz/seeds"
if command -v valgrind >/dev/null; then
    valgrind -q --error-exitcode=9 "$build/media_replay" "$build/corpus"/* "$repo"/tests/fuzz/seeds/* ||
        { echo "valgrind saw the loaders misbehave on a file of the corpus." >&2; exit 1; }
fi

mkdir -p "$build/replay-seeds"
"$build/make_replay_seeds" "$build/replay-seeds" || { echo "Could not write the recordings the replay fuzzer starts from." >&2; exit 1; }
fuzz replay_fuzzer $((seconds / 2)) "$build/replay-corpus" "$build/replay-seeds"

mkdir -p "$build/net-seeds"
"$build/make_net_seeds" "$build/net-seeds" || { echo "Could not write the datagrams the network fuzzer starts from." >&2; exit 1; }
fuzz net_fuzzer $((seconds / 4)) "$build/net-corpus" "$build/net-seeds"
fuzz state_files_fuzzer $((seconds / 8)) "$build/state-corpus" "$repo/tests/fuzz/state-seeds"
fuzz settings_fuzzer $((seconds / 8)) "$build/settings-corpus" "$repo/tests/fuzz/settings-seeds"
fuzz online_fuzzer $((seconds / 8)) "$build/online-corpus" "$repo/tests/fuzz/online-seeds"
fuzz quick_fuzzer $((seconds / 8)) "$build/quick-corpus" "$repo/tests/fuzz/quick-seeds"
fuzz catalogue_fuzzer $((seconds / 8)) "$build/catalogue-corpus" "$repo/tests/fuzz/catalogue-seeds"
echo "Fuzzing found nothing."
