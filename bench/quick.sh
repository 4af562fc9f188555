#!/bin/bash
# Matches with a stranger on the tests' internet of namespaces (a broker and
# a STUN server, two homes behind masquerading routers): two games started
# with --quick at once, one at each home, from the two starts to the match
# begun on both screens (the later of the two), 20 times; behind routers
# that punch, and behind routers that give every destination another port,
# where no direct path opens and the broker carries the match. Each run's
# games keep their levels in a state folder of their own, so that every run
# starts from the middle. Then a stranger floods the pool with 5,000
# valid-looking seeks a minute (bench/seek_flood), and in it: the CPU of a
# lone seeker over 10 s, and a second seeker's start to both matches
# begun, 5 times. Last, 20 seekers of levels 200 to 800 arriving over
# 30 s at four homes: each one's start to its match begun, and the gap of
# level within each pair. Prints rows of a Markdown table.
#   bench/quick.sh GAME BENCH_DIR MEDIA_DIR [RUNS]     (as root, with DISPLAY set)
set -u
game=$1 bench=$2 media=$3 runs=${4:-20}
repo=$(cd "$(dirname "$0")/.." && pwd)
net=$repo/tests/e2e/internet-net.sh
source "$repo/bench/home_runs.sh"
open_home_bench quick "two seekers at two homes"
servers=(--broker 172.31.0.1:1883 --stun 172.31.0.1)
tag=$((($$ + 13) % 100000))

for nat in plain random; do
    label="two seekers at two homes, routers that punch: both matches begun"
    [ "$nat" = random ] && label="the same behind routers that give each destination a port (relayed)"
    if ! "$net" up "$dir/net" "$tag" "$nat" "$nat" >/dev/null; then
        echo "| $label | (not measured: the test internet did not start) | |"
        continue
    fi
    home_a=$(cat "$dir/net/a/netns") home_b=$(cat "$dir/net/b/netns")
    times=() relayed=0
    for i in $(seq "$runs"); do
        run=$dir/$nat-$i
        mkdir -p "$run"
        t0=$(now_ms)
        XDG_STATE_HOME=$run/state-a start_game "$game" "$home_a" "$run" a --quick "${servers[@]}"
        a=$last_pid
        XDG_STATE_HOME=$run/state-b start_game "$game" "$home_b" "$run" b --quick "${servers[@]}"
        b=$last_pid
        if wait_for "$run/a" "^match 0:0" 300 && wait_for "$run/b" "^match 0:0" 300; then
            times+=($(($(now_ms) - t0)))
        fi
        sleep 1
        stop "$a" "$b"
        grep -q "^path_relay 0$" "$run/a.figures" 2>/dev/null && relayed=$((relayed + 1))
    done
    slowest=$(printf '%s\n' "${times[@]}" | sort -n | tail -1)
    echo "| $label | median $(med_of "${times[@]}") ms, slowest ${slowest:-?} ms (${#times[@]} of $runs met) | relayed from the first tick in $relayed of $runs |"
    [ "$nat" = random ] && { "$net" down "$dir/net"; break; }
    # The flood, on the routers that punch.
    cpu=() flood_times=()
    for i in $(seq 5); do
        run=$dir/flood-$i
        mkdir -p "$run"
        ip netns exec "$home_b" "$bench/seek_flood" 172.31.0.1:1883 5000 40 >"$run/flood" 2>&1 &
        flood=$!
        pids+=("$flood")
        sleep 2
        XDG_STATE_HOME=$run/state-a start_game "$game" "$home_a" "$run" a --quick "${servers[@]}"
        a=$last_pid
        sleep 2
        before=$(awk '{print $14 + $15}' "/proc/$a/stat" 2>/dev/null)
        t_before=$(now_ms)
        sleep 10
        after=$(awk '{print $14 + $15}' "/proc/$a/stat" 2>/dev/null)
        t_after=$(now_ms)
        [ -n "$before" ] && [ -n "$after" ] &&
            cpu+=($(awk -v j=$((after - before)) -v ms=$((t_after - t_before)) -v hz="$(getconf CLK_TCK)" \
                'BEGIN { printf "%.1f", 100 * j / hz / (ms / 1000) }'))
        t0=$(now_ms)
        XDG_STATE_HOME=$run/state-b start_game "$game" "$home_b" "$run" b --quick "${servers[@]}"
        b=$last_pid
        if wait_for "$run/a" "^match 0:0" 300 && wait_for "$run/b" "^match 0:0" 300; then
            flood_times+=($(($(now_ms) - t0)))
        fi
        stop "$a" "$b"
        kill "$flood" 2>/dev/null
        wait "$flood" 2>/dev/null
    done
    "$net" down "$dir/net"
    slowest=$(printf '%s\n' "${flood_times[@]}" | sort -n | tail -1)
    echo "| a stranger publishing 5,000 seeks a minute: a second seeker's start to both matches begun | median $(med_of "${flood_times[@]}") ms, slowest ${slowest:-?} ms (${#flood_times[@]} of 5 met) | |"
    echo "| the same: CPU of a lone seeker in the flood, before its window (% of a core, 10 s) | median $(printf '%s\n' "${cpu[@]}" | sort -n | awk '{a[NR]=$1} END {print NR ? a[int((NR + 1) / 2)] : "?"}') ($(printf '%s\n' "${cpu[@]}" | sort -n | head -1) to $(printf '%s\n' "${cpu[@]}" | sort -n | tail -1)) | |"
done

# Twenty seekers across four homes, arriving at random over 30 s, each
# with a level of its own kept as a game of before left it.
if ! HOMES="a b c d" "$net" up "$dir/net" "$tag" plain plain >/dev/null; then
    echo "| 20 seekers of mixed levels over 30 s at four homes | (not measured: the test internet did not start) | |"
    exit 0
fi
run=$dir/twenty
mkdir -p "$run"
RANDOM=5
starts=() levels=() twenty=()
for i in $(seq 0 19); do starts+=($((RANDOM % 30000))); levels+=($((200 + RANDOM % 601))); done
mapfile -t order < <(for i in $(seq 0 19); do echo "${starts[$i]} $i"; done | sort -n | awk '{print $2}')
t0=$(now_ms)
for i in "${order[@]}"; do
    while [ $(($(now_ms) - t0)) -lt "${starts[$i]}" ]; do sleep 0.05; done
    home=$(cat "$dir/net/$(echo a b c d | cut -d' ' -f$((i % 4 + 1)))/netns")
    mkdir -p "$run/state-$i/paddleball" "$run/$i-boxes"
    printf '[classic]\nlevel = %d\nmatches = 12\n' "${levels[$i]}" >"$run/state-$i/paddleball/quick-level.ini"
    (cd "$media" && exec ip netns exec "$home" env PADDLEBALL_SCREEN_TEXT="$run/$i" \
        XDG_STATE_HOME="$run/state-$i" E2E_BOX_DIR="$run/$i-boxes" \
        PATH="${E2E_BIN_DIR:+$E2E_BIN_DIR:}$PATH" setsid "$game" --quick "${servers[@]}" \
        </dev/null >/dev/null 2>"$run/$i.err") &
    pids+=($!)
    twenty+=($!)
done
# Each one's match begun, noted as it comes, up to 60 s after the last start.
declare -A began=()
until=$(($(now_ms) + 60000))
while [ "${#began[@]}" -lt 20 ] && [ "$(now_ms)" -lt "$until" ]; do
    for i in $(seq 0 19); do
        [ -n "${began[$i]:-}" ] && continue
        grep -q "^match 0:0" "$run/$i" 2>/dev/null && began[$i]=$(($(now_ms) - t0 - starts[$i]))
    done
    sleep 0.1
done
within=0 most=0
for i in "${!began[@]}"; do
    [ "${began[$i]}" -le 60000 ] && within=$((within + 1))
    [ "${began[$i]}" -gt "$most" ] && most=${began[$i]}
done
# The pairs by the code both sides name, and the gap of level in each.
gaps=$(for i in $(seq 0 19); do
    code=$(sed -n 's/.*mam przeciwnika: mecz z kodem \(.\{12\}\).*/\1/p' "$run/$i.err" | head -1)
    [ -n "$code" ] && echo "$code ${levels[$i]}"
done | sort | awk '$1 == last {d = $2 - lv; if (d < 0) d = -d; sum += d; n++} {last = $1; lv = $2} END {if (n) printf "%d pairs, mean gap %.0f", n, sum / n; else print "no pairs"}')
stop "${twenty[@]}"
"$net" down "$dir/net"
echo "| 20 seekers of levels 200 to 800 arriving over 30 s at four homes: each in its match | $within of 20 within 60 s of its start (the slowest $most ms); $gaps | |"
