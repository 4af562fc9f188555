#!/bin/bash
# Matches by a code on the tests' internet of namespaces (a broker and a
# STUN server, two homes behind masquerading routers): from the code
# entered to the match's first tick, how often the direct path opens, the
# bytes each side sends the broker to set the match up, and a 5 s cut
# between the homes in a whole match. Prints a Markdown table.
#   bench/online.sh GAME MEDIA_DIR [RUNS]     (as root, with DISPLAY set)
set -u
game=$1 media=$2 runs=${3:-20}
repo=$(cd "$(dirname "$0")/.." && pwd)
net=$repo/tests/e2e/internet-net.sh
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
wait_for() { # FILE PATTERN TENTHS: true once FILE holds PATTERN
    for _ in $(seq "$3"); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
    return 1
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }
stop() { for p in "$@"; do kill -TERM "$p" 2>/dev/null; done; for p in "$@"; do wait "$p" 2>/dev/null; done; }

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
median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR] = $1} END {if (NR) print (NR % 2 ? a[(NR + 1) / 2] : int((a[NR / 2] + a[NR / 2 + 1]) / 2)); else print "?"}')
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
# The bytes after each recording's header: the same, tick for tick.
after_header() {
    local name_len
    name_len=$(od -An -tu1 -j5 -N1 "$1" | tr -d ' ')
    tail -c +$((6 + name_len + 12 + 20 + 8 + 4 + 1)) "$1"
}
cut_ticks=$("$game" --replay "$dir/run/host.replay" --check 2>&1 | head -1)
if cmp -s <(after_header "$dir/run/host.replay") <(after_header "$dir/run/join.replay"); then
    cut_changed=0
else
    cut_changed="the recordings differ"
fi

cat <<TABLE
| figure | ours | goal |
|---|---|---|
| code entered to the first tick of the match, both routers masquerading, median of ${#times[@]} (ms; the slowest $slowest) | $median | at most 2000 ms |
| share of those $runs in which the direct path opened | $opened of $runs | $runs of $runs |
| bytes each side sends to the broker to set up one match, TCP and IP headers in (the most of the $runs runs; host; joining side) | $most_host; $most_join | at most 4 kB |
| a 5 s cut between the homes in a whole match: ticks lost or changed (both recordings, after their headers) | $cut_changed ($cut_ticks) | 0 |
TABLE
