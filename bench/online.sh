#!/bin/bash
# Matches by a code on the tests' internet of namespaces (a broker and a
# STUN server, two homes behind masquerading routers): from the code
# entered to the match's first tick, how often the direct path opens, the
# bytes each side sends the broker to set the match up, a 5 s cut between
# the homes in a whole match; and, with the games' default servers, the
# first broker's address dropping everything against it answering,
# interleaved run by run: the host's start to its code, the code entered
# to the first tick, and the matches on the second broker played whole
# (with SHORT_MEDIA_DIR's media, a shorter match). Prints a Markdown table.
#   bench/online.sh GAME MEDIA_DIR [RUNS [SHORT_MEDIA_DIR]]   (as root, with DISPLAY set)
set -u
game=$1 media=$2 runs=${3:-20} short_media=${4:-$2}
repo=$(cd "$(dirname "$0")/.." && pwd)
net=$repo/tests/e2e/internet-net.sh
source "$repo/bench/home_runs.sh"
if [ "$(id -u)" != 0 ]; then
    echo "(not measured: the test internet of namespaces needs root)"
    exit 0
fi
tag=$(($$ % 100000))
dir=$(mktemp -d /tmp/paddleball-online-bench.XXXXXX)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill -- -"$p" 2>/dev/null; kill "$p" 2>/dev/null; done
    "$net" down "$dir"
    rm -rf "$dir"
}
trap cleanup EXIT
"$net" up "$dir" "$tag" plain plain >/dev/null || { echo "(not measured: the test internet did not start)"; exit 0; }
home_a=$(cat "$dir/a/netns") home_b=$(cat "$dir/b/netns")
servers=(--broker 172.31.0.1:1883 --stun 172.31.0.1)

# What each home sends the broker, counted on its router: TCP to it,
# headers and all.
count_broker() {
    for r in "pbi${tag}ra" "pbi${tag}rb"; do
        ip netns exec "$r" nft delete table ip count 2>/dev/null
        ip netns exec "$r" nft -f - <<EOF
table ip count {
    chain toward_broker {
        type filter hook forward priority -5;
        ip daddr 172.31.0.1 tcp dport 1883 counter
    }
}
EOF
    done
}
broker_bytes() { # router
    ip netns exec "$1" nft list table ip count | awk '/counter/ {for (i = 1; i < NF; i++) if ($i == "bytes") print $(i + 1)}'
}

start() { # HOME SCREEN_FILE BOXES options...: its id in last_pid
    local home=$1 screen=$2 boxes=$3
    shift 3
    mkdir -p "$boxes"
    # The tests' message box, which notes its text and closes, when there.
    (cd "$media" && exec ip netns exec "$home" env PADDLEBALL_SCREEN_TEXT="$screen" \
        E2E_BOX_DIR="$boxes" PATH="${E2E_BIN_DIR:+$E2E_BIN_DIR:}$PATH" setsid "$game" "$@" \
        </dev/null >/dev/null 2>&1) &
    last_pid=$!
    pids+=("$last_pid")
}

times=() opened=0 most_host=0 most_join=0
for i in $(seq "$runs"); do
    count_broker
    rm -rf "$dir/run"
    mkdir -p "$dir/run"
    start "$home_a" "$dir/run/host" "$dir/run/hb" --host --online --computer left "${servers[@]}"
    host=$last_pid
    wait_for "$dir/run/host" "Kod meczu: " 100 || { stop "$host"; continue; }
    code=$(sed -n 's/^line Kod meczu: //p' "$dir/run/host")
    t0=$(now_ms)
    start "$home_b" "$dir/run/join" "$dir/run/jb" --join-code "$code" --computer right "${servers[@]}"
    join=$last_pid
    if wait_for "$dir/run/join" "^match 0:0" 200; then
        times+=($(($(now_ms) - t0)))
        opened=$((opened + 1))
    fi
    hb=$(broker_bytes "pbi${tag}ra") jb=$(broker_bytes "pbi${tag}rb")
    [ "${hb:-0}" -gt "$most_host" ] && most_host=$hb
    [ "${jb:-0}" -gt "$most_join" ] && most_join=$jb
    stop "$join" "$host"
done
median=$(med_of "${times[@]}")
slowest=$(printf '%s\n' "${times[@]}" | sort -n | tail -1)

# A whole computer match by a code, the homes cut apart for 5 s in it.
rm -rf "$dir/run"
mkdir -p "$dir/run"
start "$home_a" "$dir/run/host" "$dir/run/hb" --host --online --computer left --level easy \
    --record "$dir/run/host.replay" "${servers[@]}"
host=$last_pid
wait_for "$dir/run/host" "Kod meczu: " 100
code=$(sed -n 's/^line Kod meczu: //p' "$dir/run/host")
start "$home_b" "$dir/run/join" "$dir/run/jb" --join-code "$code" --computer right --level easy \
    --record "$dir/run/join.replay" "${servers[@]}"
join=$last_pid
wait_for "$dir/run/join" "^match 0:0" 200
sleep 3
"$net" cut "$dir" on
sleep 5
"$net" cut "$dir" off
for _ in $(seq 3000); do
    ls "$dir/run/hb"/text.* "$dir/run/jb"/text.* >/dev/null 2>&1 && break
    sleep 0.1
done
sleep 1
stop "$join" "$host"
cut_ticks=$("$game" --replay "$dir/run/host.replay" --check 2>&1 | head -1)
if cmp -s <(after_header "$dir/run/host.replay") <(after_header "$dir/run/join.replay"); then
    cut_changed=0
else
    cut_changed="the recordings differ"
fi

# The default servers (TLS on 8883 as broker.emqx.io and broker.hivemq.com,
# STUN as stun.l.google.com), the first broker alive or dead in turn.
echo "measuring: the first broker answering, and its address dropping everything, in turn" >&2
alive_code=() alive_tick=() dead_code=() dead_tick=() dead_whole=0
for i in $(seq "$runs"); do
    for first in alive dead; do
        "$net" first-broker "$dir" "$first"
        rm -rf "$dir/run"
        mkdir -p "$dir/run"
        where=$media
        [ "$first" = dead ] && where=$short_media
        t_start=$(now_ms)
        (cd "$where" && exec ip netns exec "$home_a" env PADDLEBALL_SCREEN_TEXT="$dir/run/host" \
            E2E_BOX_DIR="$dir/run/hb" PATH="${E2E_BIN_DIR:+$E2E_BIN_DIR:}$PATH" setsid "$game" \
            --host --online --computer left --level easy --seed "$i" --record "$dir/run/host.replay" \
            </dev/null >/dev/null 2>&1) &
        host=$!
        pids+=("$host")
        mkdir -p "$dir/run/hb" "$dir/run/jb"
        wait_for "$dir/run/host" "Kod meczu: " 200 || { stop "$host"; continue; }
        code_ms=$(($(now_ms) - t_start))
        code=$(sed -n 's/^line Kod meczu: //p' "$dir/run/host")
        t0=$(now_ms)
        (cd "$where" && exec ip netns exec "$home_b" env PADDLEBALL_SCREEN_TEXT="$dir/run/join" \
            E2E_BOX_DIR="$dir/run/jb" PATH="${E2E_BIN_DIR:+$E2E_BIN_DIR:}$PATH" setsid "$game" \
            --join-code "$code" --computer right --level easy --seed $((i + 100)) \
            --record "$dir/run/join.replay" </dev/null >/dev/null 2>&1) &
        join=$!
        pids+=("$join")
        if wait_for "$dir/run/join" "^match 0:0" 200; then
            tick_ms=$(($(now_ms) - t0))
            if [ "$first" = alive ]; then
                alive_code+=("$code_ms") alive_tick+=("$tick_ms")
            else
                dead_code+=("$code_ms") dead_tick+=("$tick_ms")
                for _ in $(seq 6000); do
                    [ -n "$(box_of "$dir/run/hb")" ] && [ -n "$(box_of "$dir/run/jb")" ] && break
                    sleep 0.1
                done
                hb=$(box_of "$dir/run/hb") jb=$(box_of "$dir/run/jb")
                if [ -n "$hb" ] && [ "$hb" = "$jb" ] &&
                    cmp -s <(after_header "$dir/run/host.replay") <(after_header "$dir/run/join.replay"); then
                    dead_whole=$((dead_whole + 1))
                fi
            fi
        fi
        stop "$join" "$host"
    done
done
"$net" first-broker "$dir" alive
ac=$(med_of "${alive_code[@]}") at=$(med_of "${alive_tick[@]}")
dc=$(med_of "${dead_code[@]}") dt=$(med_of "${dead_tick[@]}")

cat <<TABLE
| figure | ours | goal |
|---|---|---|
| code entered to the first tick of the match, both routers masquerading, median of ${#times[@]} (ms; the slowest $slowest) | $median | at most 2000 ms |
| share of those $runs in which the direct path opened | $opened of $runs | $runs of $runs |
| bytes each side sends to the broker to set up one match, TCP and IP headers in (the most of the $runs runs; host; joining side) | $most_host; $most_join | at most 4 kB |
| a 5 s cut between the homes in a whole match: ticks lost or changed (both recordings, after their headers) | $cut_changed ($cut_ticks) | 0 |
| the default servers, the first broker's address dropping everything: the host's start to its code shown, median of ${#dead_code[@]} (ms; with the first answering, interleaved: $ac of ${#alive_code[@]}) | $dc | at most 5000 ms more |
| the same: code entered to the first tick, median (ms; with the first answering: $at) | $dt | at most 5000 ms more |
| the same: whole matches on the second broker, the same winner's box and both recordings equal after their headers | $dead_whole of $runs | $runs of $runs |
TABLE
