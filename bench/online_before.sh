#!/bin/bash
# This build against a build of before (BASELINE_GAME in ./bench.sh) on the tests' internet
# of namespaces, homes with IPv6 as well (dual stack) behind routers that
# masquerade IPv4 as Linux does: the code entered to the first tick, this
# build's pair and the other's in turns, run by run; and a game of before
# meeting one of now, both ways round, by the code. Prints Markdown rows.
#   bench/online_before.sh GAME OLDER_GAME MEDIA_DIR [RUNS]   (as root)
set -u
game=$1 before=$2 media=$3 runs=${4:-20}
repo=$(cd "$(dirname "$0")/.." && pwd)
net=$repo/tests/e2e/internet-net.sh
source "$repo/bench/home_runs.sh"
open_home_bench before "this build against one of before"
mkdir -p "$dir/net"
"$net" up "$dir/net" $(($$ % 100000)) plain plain dual >/dev/null || {
    echo "| this build against one of before | (not measured: the test internet did not start) | |"
    exit 0
}
home_a=$(cat "$dir/net/a/netns") home_b=$(cat "$dir/net/b/netns")

# One match by the code: the ms from the code entered to the joining
# side's first tick, or nothing when it never came.
meet() { # HOST_PROGRAM JOIN_PROGRAM RUN_DIR SEED
    local run=$3
    mkdir -p "$run"
    start_game "$1" "$home_a" "$run" host --host --online --computer left --seed "$4"
    local host=$last_pid
    if ! wait_for "$run/host" "Kod meczu: " 150; then
        stop "$host"
        return
    fi
    local code t0
    code=$(sed -n 's/^line Kod meczu: //p' "$run/host")
    t0=$(now_ms)
    start_game "$2" "$home_b" "$run" join --join-code "$code" --computer right --seed "$4"
    local join=$last_pid
    wait_for "$run/join" "^match 0:0" 200 && echo $(($(now_ms) - t0))
    stop "$join" "$host"
}

now=() then=()
for i in $(seq "$runs"); do
    t=$(meet "$game" "$game" "$dir/now-$i" "$i")
    [ -n "$t" ] && now+=("$t")
    t=$(meet "$before" "$before" "$dir/then-$i" "$i")
    [ -n "$t" ] && then+=("$t")
done
met=0 k=0
for pair in "$game $before" "$before $game"; do
    k=$((k + 1))
    # shellcheck disable=SC2086 # the two programs
    t=$(meet $pair "$dir/mixed-$k" 1)
    [ -n "$t" ] && met=$((met + 1))
done
n=$(med_of "${now[@]}") b=$(med_of "${then[@]}")
echo "| routers that punch over IPv4 (homes dual stack), one broker answering: code entered to the first tick, median of ${#now[@]} (ms; the build of before, in turns: $b of ${#then[@]}) | $n ($(awk -v a="$n" -v b="$b" 'BEGIN { if (b + 0 == 0) print "?"; else printf "%+.0f %%", 100 * (a - b) / b }')) | within 10 % of the build of before |"
echo "| a game of before meeting one of now by the code, both ways round (host of now, host of before): matches started | $met of 2 | 2 of 2 |"
