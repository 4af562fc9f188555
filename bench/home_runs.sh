# What the benches of games in the test internet's homes share; sourced.
# True once FILE holds PATTERN, looked at every tenth of a second.
wait_for() { # FILE PATTERN TENTHS
    for _ in $(seq "$3"); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
    return 1
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }
# The games ended as a signal ends them, and waited for.
stop() { for p in "$@"; do kill -TERM "$p" 2>/dev/null; done; for p in "$@"; do wait "$p" 2>/dev/null; done; }
# The median of the numbers given (of the middle two, their mean), or ?.
med_of() { printf '%s\n' "$@" | sort -n | awk '{a[NR] = $1} END {if (NR) print (NR % 2 ? a[(NR + 1) / 2] : int((a[NR / 2] + a[NR / 2 + 1]) / 2)); else print "?"}'; }
# The first text of the boxes noted in a folder.
box_of() { cat "$1"/text.* 2>/dev/null | head -1; }
# A recording's bytes after its header, where the two sides' files differ.
after_header() {
    local name_len
    name_len=$(od -An -tu1 -j5 -N1 "$1" | tr -d ' ')
    tail -c +$((6 + name_len + 12 + 20 + 8 + 4 + 1)) "$1"
}

# The bench's own folder in `dir` (a test internet goes in "$dir/net"), the
# games it starts in `pids`, all gone when it ends; a row saying why, and
# out, where it cannot run. Needs `net` (internet-net.sh).
open_home_bench() { # NAME ROW_LABEL
    if [ "$(id -u)" != 0 ]; then
        echo "| $2 | (not measured: the test internet of namespaces needs root) | |"
        exit 0
    fi
    dir=$(mktemp -d "/tmp/paddleball-$1-bench.XXXXXX")
    chmod 755 "$dir" # the broker, as its own user, reads the certificates in it
    pids=()
    trap close_home_bench EXIT
}
close_home_bench() {
    for p in "${pids[@]}"; do kill -- -"$p" 2>/dev/null; kill "$p" 2>/dev/null; done
    "$net" down "$dir/net" 2>/dev/null
    rm -rf "$dir"
}
# A game started at a home from MEDIA, its screen's text in RUN_DIR/NAME
# and its figures in RUN_DIR/NAME.figures; its id in last_pid.
start_game() { # PROGRAM HOME RUN_DIR NAME options...
    local program=$1 home=$2 run=$3 name=$4
    shift 4
    mkdir -p "$run/$name-boxes"
    (cd "$media" && exec ip netns exec "$home" env PADDLEBALL_SCREEN_TEXT="$run/$name" \
        PADDLEBALL_NET_FIGURES="$run/$name.figures" E2E_BOX_DIR="$run/$name-boxes" \
        PATH="${E2E_BIN_DIR:+$E2E_BIN_DIR:}$PATH" setsid "$program" "$@" </dev/null >/dev/null 2>&1) &
    last_pid=$!
    pids+=("$last_pid")
}
