#!/bin/bash
# Matches by a code between homes with IPv6, on the tests' internet of
# namespaces with the games' default servers: both homes dual stack (their
# IPv4 behind routers that give every destination another port, where no
# direct IPv4 path opens) and both with IPv6 and nothing else. From the
# code entered to the match's first tick, and the path it started on (the
# figures each game writes at its end). Prints Markdown table rows.
#   bench/online_ipv6.sh GAME MEDIA_DIR [RUNS]   (as root)
set -u
game=$1 media=$2 runs=${3:-20}
repo=$(cd "$(dirname "$0")/.." && pwd)
net=$repo/tests/e2e/internet-net.sh
source "$repo/bench/home_runs.sh"
open_home_bench ipv6 "homes with IPv6"

# Directly from the first tick, never through the broker.
direct_all_along() { # FIGURES
    grep -q '^path_direct 0$' "$1" 2>/dev/null && ! grep -q '^path_relay' "$1"
}

for homes in "random random dual" "plain plain only"; do
    rm -rf "$dir/net"
    mkdir -p "$dir/net"
    # shellcheck disable=SC2086 # the routers' ways and IPv6, three words
    "$net" up "$dir/net" $(($$ % 100000)) $homes >/dev/null || {
        echo "| homes with IPv6 ($homes) | (not measured: the test internet did not start) | |"
        continue
    }
    home_a=$(cat "$dir/net/a/netns") home_b=$(cat "$dir/net/b/netns")
    times=() direct=0
    for i in $(seq "$runs"); do
        run=$dir/${homes// /-}-$i
        mkdir -p "$run"
        start_game "$game" "$home_a" "$run" host --host --online --computer left --seed "$i"
        host=$last_pid
        wait_for "$run/host" "Kod meczu: " 150 || { stop "$host"; continue; }
        code=$(sed -n 's/^line Kod meczu: //p' "$run/host")
        t0=$(now_ms)
        start_game "$game" "$home_b" "$run" join --join-code "$code" --computer right --seed "$i"
        join=$last_pid
        if wait_for "$run/join" "^match 0:0" 200; then
            times+=($(($(now_ms) - t0)))
        fi
        sleep 1
        stop "$join" "$host"
        direct_all_along "$run/host.figures" && direct_all_along "$run/join.figures" &&
            direct=$((direct + 1))
    done
    "$net" down "$dir/net"
    case $homes in
    *dual) what="both homes dual stack: IPv6 behind stateful firewalls, IPv4 behind routers that give every destination another port" ;;
    *) what="both homes IPv6 only (no STUN answer, the brokers over IPv6)" ;;
    esac
    echo "| $what: code entered to the first tick, median of ${#times[@]} (ms; the slowest $(printf '%s\n' "${times[@]}" | sort -n | tail -1)) | $(med_of "${times[@]}") | at most 2000 ms |"
    echo "| the same: matches on the direct path from their first tick to their end, over IPv6 | $direct of $runs | $runs of $runs |"
done
