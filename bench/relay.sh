#!/bin/bash
# Matches by a code carried by the broker, on the tests' internet of
# namespaces: both routers give every destination another port, so no
# direct path opens. The games use their defaults (the broker over TLS as
# broker.emqx.io, STUN as stun.l.google.com: the test's servers by the
# homes' own /etc/hosts), and each home's way to the broker is 25 ms each
# way (a TCP proxy of the bench's own holds every byte that long).
# Measured: code entered to the first tick and the whole match on both
# sides, 20 times; own key and the other's key to the screen, relayed,
# against the local game beside a second one (the same run); what each
# side publishes a second and sends on the wire; a router made friendly in
# the match (to the direct path); a 9 s cut of a side's way to the broker,
# and the broker restarted (down 3 s), in one match.
# Prints a Markdown table.
#   bench/relay.sh GAME BENCH_DIR [RUNS]     (as root, run by run-e2e.sh: DISPLAY set)
set -u
game=$1 bench=$2 runs=${3:-20}
repo=$(cd "$(dirname "$0")/.." && pwd)
net=$repo/tests/e2e/internet-net.sh
source "$repo/bench/home_runs.sh"
presses=${PRESSES:-200}
if [ "$(id -u)" != 0 ]; then
    echo "(not measured: the test internet of namespaces needs root)"
    exit 0
fi
tag=$((($$ + 7) % 100000))
dir=$(mktemp -d /tmp/paddleball-relay-bench.XXXXXX)
chmod a+x "$dir"
pids=() xvfb= delay=
cleanup() {
    for p in "${pids[@]}"; do kill -- -"$p" 2>/dev/null; kill "$p" 2>/dev/null; done
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    [ -n "$delay" ] && kill "$delay" 2>/dev/null
    "$net" down "$dir"
    [ -n "${KEEP_RELAY_BENCH:-}" ] || rm -rf "$dir"
}
trap cleanup EXIT

media=$dir/media
"$bench/fixture_media" "$media" 16 # small paddles: a match in under a minute
keys_media=$dir/keys-media
"$bench/fixture_media" "$keys_media"

# The second machine's screen.
for n in $(seq 400 499); do
    [ ! -e /tmp/.X$n-lock ] && [ ! -e /tmp/.X11-unix/X$n ] && { second=:$n; break; }
done
Xvfb "$second" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${second#:}" ] && break; sleep 0.05; done

up() { # NAT_A NAT_B: the internet, the delay to the broker, the homes' names for it
    [ -n "$delay" ] && kill "$delay" 2>/dev/null && wait "$delay" 2>/dev/null
    "$net" down "$dir"
    "$net" up "$dir" "$tag" "$1" "$2" >/dev/null || { echo "(not measured: the test internet did not start)"; exit 0; }
    inet=$(cat "$dir/i/netns") home_a=$(cat "$dir/a/netns") home_b=$(cat "$dir/b/netns")
    ip -n "$inet" addr add 172.31.0.2/32 dev lo
    ip netns exec "$inet" "$bench/tcp_delay" 172.31.0.2:8883 172.31.0.1:8883 25 &
    delay=$!
    for h in "$home_a" "$home_b"; do
        sed -i 's/^172.31.0.1 broker.emqx.io$/172.31.0.2 broker.emqx.io/' "/etc/netns/$h/hosts"
        grep -q '^172.31.0.2 broker.emqx.io$' "/etc/netns/$h/hosts" ||
            { echo "(not measured: the homes' names for the broker were not as expected)"; exit 0; }
    done
    sleep 0.3
}

start() { # HOME DISPLAY MEDIA RUN_DIR NAME options...: its id in last_pid
    local home=$1 display=$2 where=$3 run=$4 name=$5
    shift 5
    mkdir -p "$run/$name-boxes"
    (cd "$where" && exec ip netns exec "$home" env DISPLAY="$display" \
        PADDLEBALL_SCREEN_TEXT="$run/$name.screen" PADDLEBALL_NET_FIGURES="$run/$name.fig" \
        E2E_BOX_DIR="$run/$name-boxes" PATH="${E2E_BIN_DIR:+$E2E_BIN_DIR:}$PATH" \
        setsid "$game" "$@" </dev/null >"$run/$name.out" 2>"$run/$name.err") &
    last_pid=$!
    pids+=("$last_pid")
}
fig() { awk -v k="$2" '$1 == k {print $2; exit}' "$1"; }
# A whole match by the code between the homes, both computers: started,
# and with PLAY, played to its end. The run's folder in run.
match() { # RUN_DIR SEED play|start [host options...]
    run=$1
    local seed=$2 how=$3
    shift 3
    rm -rf "$run"
    mkdir -p "$run"
    start "$home_a" "$DISPLAY" "$media" "$run" host --host --online --computer left --level easy \
        --seed "$seed" --record "$run/host.replay" "$@"
    host=$last_pid
    wait_for "$run/host.screen" "Kod meczu: " 100 || return 1
    local code
    code=$(sed -n 's/^line Kod meczu: //p' "$run/host.screen")
    t0=$(now_ms)
    start "$home_b" "$second" "$media" "$run" join --join-code "$code" --computer right \
        --level easy --seed $((seed + 100)) --record "$run/join.replay"
    join=$last_pid
    wait_for "$run/join.screen" "^match 0:0" 200 || return 1
    first_tick_ms=$(($(now_ms) - t0))
    [ "$how" = play ] || return 0
    for _ in $(seq 3000); do
        [ -n "$(box_of "$run/host-boxes")" ] && [ -n "$(box_of "$run/join-boxes")" ] && break
        sleep 0.1
    done
    sleep 1
    stop "$join" "$host"
    return 0
}
same_match() { # RUN_DIR: both boxes the same winner's, both recordings the same after their headers
    local hb jb
    hb=$(box_of "$1/host-boxes") jb=$(box_of "$1/join-boxes")
    [ -n "$hb" ] && [ "$hb" = "$jb" ] &&
        cmp -s <(after_header "$1/host.replay") <(after_header "$1/join.replay")
}

# Bytes each home sends toward the broker, on its router, headers and all.
count_broker() {
    for r in "pbi${tag}ra" "pbi${tag}rb"; do
        ip netns exec "$r" nft delete table ip count 2>/dev/null
        ip netns exec "$r" nft -f - <<EOF
table ip count {
    chain toward_broker {
        type filter hook forward priority -5;
        ip daddr 172.31.0.2 tcp dport 8883 counter
    }
}
EOF
    done
}
broker_bytes() { # router
    ip netns exec "$1" nft list table ip count | awk '/counter/ {for (i = 1; i < NF; i++) if ($i == "bytes") print $(i + 1)}'
}

echo "measuring: $runs whole matches through the broker, both routers strict" >&2
up random random
times=() same=0 rates=() wire=()
for i in $(seq "$runs"); do
    count_broker
    if match "$dir/run$i" "$i" play; then
        times+=("$first_tick_ms")
        same_match "$dir/run$i" && same=$((same + 1))
        for side in host join; do
            f=$dir/run$i/$side.fig
            s=$(fig "$f" seconds)
            rates+=("$(awk -v m="$(fig "$f" relay_messages_sent)" -v s="$s" 'BEGIN { printf "%.1f", m / s }')")
        done
        for r in "pbi${tag}ra" "pbi${tag}rb"; do
            wire+=("$(awk -v b="$(broker_bytes "$r")" -v s="$(fig "$dir/run$i/host.fig" seconds)" 'BEGIN { printf "%.2f", b / s / 1000 }')")
        done
    else
        stop "${join:-}" "${host:-}"
    fi
done
med() { printf '%s\n' "$@" | sort -n | awk '{a[NR] = $1} END {if (NR) print (NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2); else print "?"}'; }
most() { printf '%s\n' "$@" | sort -n | tail -1; }
tick_med=$(med "${times[@]}") tick_most=$(most "${times[@]}")
rate_most=$(most "${rates[@]}") wire_most=$(most "${wire[@]}")

echo "measuring: keys to the screen through the broker" >&2
# Beside a second game, as the other side is here: the local game's keys.
(cd "$keys_media" && DISPLAY=$second exec nice -n 19 setsid "$game" --computer both </dev/null >/dev/null 2>&1) &
beside=$!
(cd "$keys_media" && exec setsid "$game" </dev/null >/dev/null 2>&1) &
local_game=$!
read -r lkey_med lkey_p99 lkey_max _ < <("$bench/latency_probe" paddleball "$presses")
stop "$local_game" "$beside"
media_was=$media
media=$keys_media
run=$dir/keys
rm -rf "$run"
mkdir -p "$run"
start "$home_a" "$DISPLAY" "$media" "$run" host --host --online
host=$last_pid
wait_for "$run/host.screen" "Kod meczu: " 100
code=$(sed -n 's/^line Kod meczu: //p' "$run/host.screen")
start "$home_b" "$second" "$media" "$run" join --join-code "$code" --computer right --level hard
join=$last_pid
wait_for "$run/join.screen" "^match 0:0" 200
sleep 5
read -r rkey_med rkey_p99 rkey_max _ < <("$bench/latency_probe" paddleball "$presses")
read -r okey_med okey_p99 okey_max _ < <("$bench/latency_probe" paddleball $((presses / 2)) 1 "$second")
stop "$join" "$host"
media=$media_was

echo "measuring: a router made friendly in a relayed match" >&2
up random plain
match "$dir/friendly" 50 start
sleep 10
"$net" nat "$dir" a plain
made=$(now_ms)
moved_ms=?
for _ in $(seq 200); do
    if grep -q "droga bezpośrednia do drugiego gracza otwarta" "$dir/friendly/host.err" &&
        grep -q "droga bezpośrednia do drugiego gracza otwarta" "$dir/friendly/join.err"; then
        moved_ms=$(($(now_ms) - made))
        break
    fi
    sleep 0.1
done
for _ in $(seq 3000); do
    [ -n "$(box_of "$dir/friendly/host-boxes")" ] && [ -n "$(box_of "$dir/friendly/join-boxes")" ] && break
    sleep 0.1
done
sleep 1
stop "$join" "$host"
friendly_same="the recordings differ"
same_match "$dir/friendly" && friendly_same=0

echo "measuring: a 9 s cut of a side's way to the broker, and the broker restarted, in a relayed match" >&2
up random random
match "$dir/cut" 60 start
sleep 5
"$net" broker "$dir" b on
sleep 9
"$net" broker "$dir" b off
sleep 5
"$net" restart-broker "$dir" 3
for _ in $(seq 3000); do
    [ -n "$(box_of "$dir/cut/host-boxes")" ] && [ -n "$(box_of "$dir/cut/join-boxes")" ] && break
    sleep 0.1
done
sleep 1
stop "$join" "$host"
cut_same="the recordings differ"
same_match "$dir/cut" && cut_same=0

cat <<TABLE
| figure | ours | goal |
|---|---|---|
| both routers strict: code entered to the first tick, median of ${#times[@]} (ms; the slowest $tick_most) | $tick_med | at most 5000 ms |
| of those $runs, whole matches played to the same result on both sides (the same winner's box, both recordings equal after their headers) | $same of $runs | $runs of $runs |
| own key to own screen, relayed, p99 (ms; median $rkey_med, max $rkey_max) | $rkey_p99 | within 1 ms of the local game beside a second one, same run: $lkey_p99 (median $lkey_med) |
| the other's key to this screen, relayed, median (ms; p99 $okey_p99) | $okey_med | at most the broker path (2 x 25 ms each way) + 40 = 140 ms |
| messages each side publishes a second, the most of the matches | $rate_most | at most 50 |
| bytes each side sends toward the broker a second, TCP/IP and TLS in (kB/s, the most) | $wire_most | at most 16 kB/s |
| one router made friendly 10 s into a relayed match: moved to the direct path (ms after; ticks lost or changed) | $moved_ms; $friendly_same | within 10 s; 0 |
| a 9 s cut of the joining side's way to the broker while relayed, then the broker restarted (down 3 s), in one match: ticks lost or changed (the same winner's box, both recordings equal after their headers) | $cut_same | 0 |
TABLE
