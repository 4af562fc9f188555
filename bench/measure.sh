#!/bin/bash
# Runs every measurement on the X and sound servers that run-e2e.sh started,
# prints one table and writes it to docs/PERFORMANCE.md.
#   measure.sh BUILD_DIR REPO_DIR [smoke]
set -u
build=$1 repo=$2 mode=${3:-full}
bench=$build/bench
game=$build/paddleball
# NET_SECONDS: how long the two network games run side by side (the clocks).
runs=5 presses=200 net_s=${NET_SECONDS:-600}
[ "$mode" = smoke ] && runs=1 presses=10 net_s=20

# A game left from an earlier run would be watched in place of this one.
if left=$(pgrep -a -x paddleball); then
    echo "An earlier game is still running; end it before measuring:" >&2
    echo "$left" >&2
    exit 1
fi

fixture=$E2E_WORK/fixture
"$bench/fixture_media" "$fixture"
media=$E2E_WORK/media
mkdir -p "$media" && cp -r "$repo"/sprites "$repo"/backgrounds "$repo"/music "$repo"/sound "$media"/

# Another X server, on the first free display from FIRST on: its number in
# xvfb_display, its id in xvfb_pid.
start_xvfb() { # FIRST SCREEN
    xvfb_display=
    for n in $(seq "$1" $(($1 + 99))); do
        if [ ! -e /tmp/.X$n-lock ] && [ ! -e /tmp/.X11-unix/X$n ]; then xvfb_display=$n; break; fi
    done
    Xvfb :$xvfb_display -screen 0 "$2" -nolisten tcp -noreset >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -e /tmp/.X11-unix/X$xvfb_display ] && break; sleep 0.05; done
}

median() { sort -n | awk '{a[NR]=$1} END {if (NR == 0) print "nan"; else print a[int((NR + 1) / 2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) print "-"; else printf "%.2f", a / b }'; }

# Runs the game on the fixture media while a probe watches it; the game and
# whatever it started (a message box at the end of a match) are ended after.
game_args=() # the game's own options for with_game
with_game() { # probe arguments...
    # A probe must not find the window of the game before, still closing.
    for _ in $(seq 50); do
        xdotool search --name '^paddleball$' >/dev/null 2>&1 || pgrep -x paddleball >/dev/null || break
        sleep 0.1
    done
    if pgrep -x paddleball >/dev/null; then
        echo "The game of the last measurement is still running; this one is skipped." >&2
        return 1
    fi
    (cd "$fixture" && exec setsid "$game" "${game_args[@]}" </dev/null >/dev/null 2>&1) &
    local pid=$!
    "$@"
    local status=$?
    kill -- -"$pid" 2>/dev/null
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    return $status
}

echo "measuring: in-process figures" >&2
"$bench/frame_bench" --benchmark_format=csv $([ "$mode" = smoke ] && echo --benchmark_min_time=0.01) \
    2>/dev/null >"$E2E_WORK/gbench.csv"
gb() { grep "^\"$1\"" "$E2E_WORK/gbench.csv" | cut -d, -f3; } # real_time
frame_ns=$(gb BM_draw_frame)
memcpy_ns=$(gb BM_memcpy_frame_bytes)
ticks_us=$(gb BM_catch_up_10000_ticks)
frame2_ns=$(gb BM_draw_frame_scaled/2)
frame3_ns=$(gb BM_draw_frame_scaled/3)
arcade_show_ns=$(gb BM_draw_frame_arcade/1)
arcade_plain_ns=$(gb BM_draw_frame_arcade/0)
decide_ns=$(gb BM_computer_decide)
decide_arcade_ns=$(gb BM_computer_decide_arcade)
decide_placing_ns=$(gb BM_computer_decide_arcade_placing)
auto_point_ns=$(gb BM_auto_after_a_point)

echo "measuring: recordings of whole matches" >&2
(cd "$media" && "$bench/replay_bench" $([ "$mode" = smoke ] && echo 3 || echo 100) \
    "$E2E_WORK/largest.replay" "$game") >"$E2E_WORK/replay.txt"
replay_sizes=$(awk '/^replay of a whole demo/ {printf "%s%s / %s", sep, $10, $13; sep=", "}' \
    "$E2E_WORK/replay.txt")
replay_largest=$(awk '/^replay of a whole demo/ {if ($13 > m) m = $13} END {print m}' \
    "$E2E_WORK/replay.txt")
replay_check_ms=$(awk '/^reading and checking/ {print $(NF-1)}' "$E2E_WORK/replay.txt")
replay_command_ms=$(awk '/--check: median/ {print $(NF-1)}' "$E2E_WORK/replay.txt")
version_command_ms=$(awk '/--version: median/ {print $(NF-1)}' "$E2E_WORK/replay.txt")

echo "measuring: start-up, memory and CPU" >&2
: >"$E2E_WORK/game.txt"
: >"$E2E_WORK/minimal.txt"
: >"$E2E_WORK/menu.txt"
# The menu's settings and recordings in folders of the bench's own.
menu_env=(XDG_CONFIG_HOME="$E2E_WORK/menu-config" XDG_STATE_HOME="$E2E_WORK/menu-state"
    XDG_DATA_HOME="$E2E_WORK/menu-data")
for _ in $(seq $runs); do
    "$bench/startup_probe" "$media" "$game" >>"$E2E_WORK/game.txt"
    "$bench/startup_probe" "$media" "$bench/minimal_window" >>"$E2E_WORK/minimal.txt"
    env "${menu_env[@]}" "$bench/startup_probe" "$media" "$game" --menu >>"$E2E_WORK/menu.txt"
done
: >"$E2E_WORK/save_power.txt"
for _ in $(seq $runs); do
    "$bench/startup_probe" "$media" "$game" --save-power >>"$E2E_WORK/save_power.txt"
done
col() { awk -v c="$2" '{print $c}' "$E2E_WORK/$1.txt" | median; }
cpu_save_power=$(col save_power 3) fps_save_power=$(col save_power 5)
game_start=$(col game 1) min_start=$(col minimal 1)
# The controller support, which the game starts after its first frame, in a
# fresh process each time.
controllers_ms=$(for _ in $(seq 11); do "$bench/controllers_probe"; done | median)
game_rss=$(col game 2) min_rss=$(col minimal 2)
cpu_active=$(col game 3) cpu_inactive=$(col game 4) fps=$(col game 5)
# The minimal program waits with rest(10): the bare library's idle cost.
min_inactive=$(col minimal 4)
menu_start=$(col menu 1) cpu_menu=$(col menu 3)
# The title in English and in Polish, one after the other: the catalogue
# found, checked and bound, and every text looked up, against none.
: >"$E2E_WORK/menu_en.txt"
: >"$E2E_WORK/menu_c.txt"
: >"$E2E_WORK/menu_c_en.txt"
for _ in $(seq $runs); do
    env "${menu_env[@]}" LANG=en_US.UTF-8 "$bench/startup_probe" "$media" "$game" --menu >>"$E2E_WORK/menu_en.txt"
    env "${menu_env[@]}" LANG=C.UTF-8 "$bench/startup_probe" "$media" "$game" --menu >>"$E2E_WORK/menu_c.txt"
    # English on the same character locale: the catalogue's own cost, the
    # X library's work for a UTF-8 locale aside (en_US.UTF-8 is not made
    # here, so Xlib starts it as C).
    env "${menu_env[@]}" LANG=C.UTF-8 LANGUAGE=en "$bench/startup_probe" "$media" "$game" --menu >>"$E2E_WORK/menu_c_en.txt"
done
menu_en_start=$(col menu_en 1) menu_c_start=$(col menu_c 1) menu_c_en_start=$(col menu_c_en 1)
# Every other language on the same locale against Polish, in turns.
language_rows=$("$repo/bench/languages.sh" "$bench" "$game" "$media" $([ "$mode" = smoke ] && echo 1 || echo 11))
# The title left alone: its demo starts after 20 s; measured from 21 s on.
: >"$E2E_WORK/demo.txt"
for _ in $(seq $([ "$mode" = smoke ] && echo 1 || echo 3)); do
    env "${menu_env[@]}" PROBE_SETTLE_MS=21000 "$bench/startup_probe" "$media" "$game" --menu >>"$E2E_WORK/demo.txt"
done
cpu_demo=$(col demo 3) fps_demo=$(col demo 5)
read -r settings_us settings_largest_us < <("$bench/settings_bench")

echo "measuring: key press to screen" >&2
read -r key_med key_p99 key_max key_n < <(with_game "$bench/latency_probe" paddleball "$presses")
game_args=(--menu)
read -r mkey_med mkey_p99 mkey_max mkey_n < <(export "${menu_env[@]}"; with_game "$bench/latency_probe" paddleball "$presses" menu)
# The menu's tick on the fixture's tone, against the picture's change.
read -r mtick_med mtick_max mtick_n < <(export "${menu_env[@]}"; with_game "$bench/sound_probe" menu paddleball $([ "$mode" = smoke ] && echo 5 || echo 40))
game_args=()

echo "measuring: key press to screen with --save-power" >&2
game_args=(--save-power)
read -r keysp_med keysp_p99 keysp_max keysp_n < <(with_game "$bench/latency_probe" paddleball "$presses")
game_args=()

echo "measuring: key press to screen at --scale 2 and 3" >&2
game_args=(--scale 2)
read -r key2_med key2_p99 key2_max key2_n < <(with_game "$bench/latency_probe" paddleball "$presses" 2)
game_args=(--scale 3)
read -r key3_med key3_p99 key3_max key3_n < <(with_game "$bench/latency_probe" paddleball "$presses" 3)
game_args=()

echo "measuring: key press to screen in an arcade match, its show against --plain, in turns" >&2
# The person at the keys plays player 1 against the computer at master; the
# same match with the show and without it, taken in turns so that whatever
# else the machine does falls on both alike, and the presses pooled.
arcade_rounds=4 arcade_presses=100
[ "$mode" = smoke ] && arcade_rounds=1 arcade_presses=10
for s in 1 3; do
    for v in show plain; do : >"$E2E_WORK/arcade_${v}_$s.txt"; done
done
for round in $(seq $arcade_rounds); do
    order="show plain"
    [ $((round % 2)) = 0 ] && order="plain show"
    for s in 1 3; do
        for v in $order; do
            game_args=(--rules arcade --computer right --level master --seed "$round" --scale "$s")
            [ "$v" = plain ] && game_args+=(--plain)
            PROBE_SAMPLES="$E2E_WORK/arcade_${v}_$s.txt" with_game "$bench/latency_probe" \
                paddleball "$arcade_presses" "$s" >/dev/null
        done
    done
done
game_args=()
# median p99 max presses of one file of samples, as latency_probe prints them.
pooled() {
    sort -n "$1" | awk '{a[NR] = $1} END {
        if (NR == 0) { print "? ? ? 0"; exit }
        i = int(0.99 * NR) + 1; if (i > NR) i = NR
        printf "%.2f %.2f %.2f %d\n", a[int((NR + 1) / 2)], a[i], a[NR], NR }'
}
read -r ashow1_med ashow1_p99 ashow1_max ashow1_n < <(pooled "$E2E_WORK/arcade_show_1.txt")
read -r aplain1_med aplain1_p99 aplain1_max aplain1_n < <(pooled "$E2E_WORK/arcade_plain_1.txt")
read -r ashow3_med ashow3_p99 ashow3_max ashow3_n < <(pooled "$E2E_WORK/arcade_show_3.txt")
read -r aplain3_med aplain3_p99 aplain3_max aplain3_n < <(pooled "$E2E_WORK/arcade_plain_3.txt")
# The show's cost against the same match without it: a difference in ms.
diff_ms() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "?" || b == "?") print "?"; else printf "%+.2f", a - b }'; }

echo "measuring: key press to screen with --fullscreen on a 1920x1080 screen" >&2
# A second X server of that size, for this one measurement.
start_xvfb 200 1920x1080x24
full_display=$xvfb_display full_xvfb=$xvfb_pid
game_args=(--fullscreen)
read -r keyf_med keyf_p99 keyf_max keyf_n < <(DISPLAY=:$full_display with_game \
    "$bench/latency_probe" paddleball "$presses" full)
game_args=()
kill $full_xvfb
wait $full_xvfb 2>/dev/null

# The hit cue and the music's dropouts: bench/sound.sh, below, on both
# streams of the sound server.

echo "measuring: the game clock over whole matches" >&2
read -r clock_idle points_idle < <(with_game "$bench/sound_probe" clock paddleball)
# The same with the other core kept busy.
(while :; do :; done) &
burner=$!
read -r clock_busy points_busy < <(with_game "$bench/sound_probe" clock paddleball)
kill $burner
wait $burner 2>/dev/null
clock_err() { awk -v r="$1" 'BEGIN { if (r == "") print "-"; else printf "%.3f %%", (r - 100) / 100 * 100 }'; }


# The network game: a host on this X server, the game that joins on a
# second one, both on the fixture media, through the relay at 50 +- 10 ms
# each way and 2 % loss. First the host's player alone at the keys (nobody
# serves, so the match runs as long as the clocks are watched): own key to
# own screen, own key to the other's screen, and both clocks side by side;
# then both computers through a whole match, for the cues.
net_game() { # NICENESS DISPLAY FIGURES game-options...: its id in last_pid
    local niceness=$1 display=$2 figures=$3
    shift 3
    (cd "$fixture" && DISPLAY=$display PADDLEBALL_NET_FIGURES=$figures exec nice -n "$niceness" \
        setsid "$game" "$@" </dev/null >/dev/null 2>&1) &
    last_pid=$!
}
end_net_games() { # PIDS...: the host ends by a signal, as a player leaving; the other then says so
    kill -TERM "$1" 2>/dev/null
    sleep 2
    for p in "$@"; do kill -- -"$p" 2>/dev/null; kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
}
fig() { awk -v k="$2" '$1 == k {print $2}' "$1"; }
echo "measuring: the network game, $net_s s side by side" >&2
start_xvfb 300 1024x768x24
net_display=$xvfb_display net_xvfb=$xvfb_pid
net_link=(40 20 0.02) # delay, jitter (ms), loss: 50 +- 10 ms each way
net_pair() { # SECONDS HOST_FIGURES JOIN_FIGURES host-options -- join-options: starts both
    local seconds=$1 hf=$2 jf=$3
    shift 3
    local host_opts=() join_opts=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do host_opts+=("$1"); shift; done
    shift
    join_opts=("$@")
    host_port=$((30000 + RANDOM % 20000)) relay_port=$((host_port + 1))
    "$bench/net_relay" $host_port $relay_port "${net_link[@]}" 7 $((seconds + 30)) >/dev/null &
    relay_pid=$!
    net_game 0 "$DISPLAY" "$hf" --host --port $host_port "${host_opts[@]}"
    host_pid=$last_pid
    sleep 1.5
    # The other player's machine is not this one: its game and its X server
    # take what this machine's game leaves over, as a second machine's would
    # take nothing from it.
    net_game 19 ":$net_display" "$jf" --join 127.0.0.1 --port $relay_port "${join_opts[@]}"
    join_pid=$last_pid
    renice -n 19 -p "$net_xvfb" >/dev/null
    # Then the two clocks settle (the first seconds start them together).
    sleep 6
}
# Two games on one machine of two cores: each slows the other a little
# whatever they do. The local game's keys beside a second game (a demo on
# the second X server, as niced as the network's other side) are the
# baseline the network game is held to, in the same run.
net_game 19 ":$net_display" /dev/null --computer both
beside_pid=$last_pid
renice -n 19 -p "$net_xvfb" >/dev/null
(cd "$fixture" && exec setsid "$game" </dev/null >/dev/null 2>&1) &
local_pid=$!
read -r bkey_med bkey_p99 bkey_max bkey_n < <("$bench/latency_probe" paddleball "$presses")
end_net_games "$local_pid" "$beside_pid"
net_pair "$net_s" "$E2E_WORK/net_host.fig" "$E2E_WORK/net_join.fig" -- --computer right --level hard
net_started=$(date +%s)
read -r nkey_med nkey_p99 nkey_max nkey_n < <("$bench/latency_probe" paddleball "$presses")
read -r okey_med okey_p99 okey_max okey_n < <("$bench/latency_probe" paddleball \
    $((presses / 2)) 1 ":$net_display")
while [ $(($(date +%s) - net_started)) -lt "$net_s" ]; do sleep 1; done
end_net_games "$host_pid" "$join_pid"
kill $relay_pid 2>/dev/null; wait $relay_pid 2>/dev/null
# The two clocks, both read against this machine's monotonic clock once a
# second: the most the matches were apart, in ticks, after the first 5 s.
clock_apart=$(awk 'FNR == 1 {f++} $1 == "clock" {if (f == 1) {ht[++hn] = $2; hk[hn] = $3} else {jt[++jn] = $2; jk[jn] = $3}}
    END {m = 0; j = 1; for (i = 1; i <= hn; i++) { if (ht[i] - ht[1] < 5) continue;
        while (j < jn && jt[j + 1] <= ht[i]) j++;
        if (jn == 0 || jt[j] > ht[i]) continue;
        d = hk[i] - (jk[j] + (ht[i] - jt[j]) * 100); if (d < 0) d = -d; if (d > m) m = d }
        printf "%.1f", m}' "$E2E_WORK/net_host.fig" "$E2E_WORK/net_join.fig")
net_seconds=$(fig "$E2E_WORK/net_host.fig" seconds)
kbs() { awk -v b="$(fig "$1" "$2")" -v s="$(fig "$1" seconds)" 'BEGIN { if (s > 0) printf "%.2f", b / s / 1000; else print "?" }'; }
host_out=$(kbs "$E2E_WORK/net_host.fig" bytes_sent) join_out=$(kbs "$E2E_WORK/net_join.fig" bytes_sent)

echo "measuring: the network game, both computers through a whole match" >&2
net_pair 300 "$E2E_WORK/match_host.fig" "$E2E_WORK/match_join.fig" --computer left --level easy -- \
    --computer right --level easy
for _ in $(seq 300); do [ -s "$E2E_WORK/match_host.fig" ] && break; sleep 1; done
sleep 1
end_net_games "$host_pid" "$join_pid"
kill $relay_pid 2>/dev/null; wait $relay_pid 2>/dev/null
# --input-delay and clocks that run apart: in simulated time, through the
# real rules (bench/net_sim.cpp).
net_sim_tables=$("$bench/net_sim")
net_figs=("$E2E_WORK"/net_host.fig "$E2E_WORK"/net_join.fig "$E2E_WORK"/match_host.fig "$E2E_WORK"/match_join.fig)
deepest=$(for f in "${net_figs[@]}"; do echo "$(fig "$f" deepest) $(fig "$f" deepest_us)"; done | sort -n | tail -1)
slowest_us=$(for f in "${net_figs[@]}"; do fig "$f" slowest_us; done | sort -n | tail -1)
cues() { # FIGURES: wrong + missing per 100 cues heard, and the late ones
    awk -v h="$(fig "$1" cues_heard)" -v w="$(fig "$1" cues_wrong)" -v m="$(fig "$1" cues_missing)" \
        -v l="$(fig "$1" cues_late)" 'BEGIN { if (h > 0) printf "%.1f (%d wrong, %d missing, %d late of %d)", (w + m) * 100 / h, w, m, l, h; else print "?" }'
}
cues_host=$(cues "$E2E_WORK/match_host.fig") cues_join=$(cues "$E2E_WORK/match_join.fig")
corrections=$(fig "$E2E_WORK/match_join.fig" corrections)
match_ticks=$(fig "$E2E_WORK/match_join.fig" ticks)

# Watchers. Own key to own screen on the host with none and with 8 fed
# directly (each game of theirs on the second X server, as niced as the
# other side), in the same run; what each watcher costs on the wire (the
# host's bytes with 8 less those without, for the same time); then the
# match with nobody serving goes on, and 9 minutes in a watcher comes late:
# from its link to its first frame of the match. Last, watchers by a code
# through a broker on loopback: the host's upload with 1 and with 20.
watch_s=60 late_s=540
[ "$mode" = smoke ] && watch_s=15 late_s=20
watch_games() { # COUNT options...: their ids in watch_pids
    local count=$1
    shift
    watch_pids=()
    for i in $(seq "$count"); do
        (cd "$fixture" && DISPLAY=:$net_display PADDLEBALL_NET_FIGURES=$E2E_WORK/watch$i.fig \
            exec nice -n 19 setsid "$game" "$@" </dev/null >/dev/null 2>&1) &
        watch_pids+=($!)
    done
}
end_watch_games() { for p in "${watch_pids[@]}"; do kill -- -"$p" 2>/dev/null; kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done; }
echo "measuring: watchers, none and 8 fed directly, then one 9 minutes in" >&2
net_pair $((watch_s + 10)) "$E2E_WORK/w0_host.fig" "$E2E_WORK/w0_join.fig" -- --computer right --level hard
read -r wkey0_med wkey0_p99 wkey0_max wkey0_n < <("$bench/latency_probe" paddleball "$presses")
sleep "$watch_s"
end_net_games "$host_pid" "$join_pid"
kill $relay_pid 2>/dev/null; wait $relay_pid 2>/dev/null
net_pair $((watch_s + 10)) "$E2E_WORK/w8_host.fig" "$E2E_WORK/w8_join.fig" -- --computer right --level hard
w8_started=$(date +%s)
watch_games 8 --watch 127.0.0.1 --port "$host_port"
sleep 3
read -r wkey8_med wkey8_p99 wkey8_max wkey8_n < <("$bench/latency_probe" paddleball "$presses")
while [ $(($(date +%s) - w8_started)) -lt "$watch_s" ]; do sleep 1; done
# The host's figures are written as it ends: it ends with its watchers
# there, so that both runs' bytes a second are over the same kind of time.
end_net_games "$host_pid" "$join_pid"
end_watch_games
kill $relay_pid 2>/dev/null; wait $relay_pid 2>/dev/null
net_pair $((late_s + 60)) "$E2E_WORK/wl_host.fig" "$E2E_WORK/wl_join.fig" -- --computer right --level hard
late_started=$(date +%s)
while [ $(($(date +%s) - late_started)) -lt "$late_s" ]; do sleep 1; done
rm -f "$E2E_WORK/watch1.fig"
watch_games 1 --watch 127.0.0.1 --port "$host_port"
for _ in $(seq 200); do [ -s "$E2E_WORK/watch1.fig" ] && break; sleep 0.1; done
late_ms=$(fig "$E2E_WORK/watch1.fig" first_frame_ms)
late_ticks=$(fig "$E2E_WORK/watch1.fig" ticks_at_join)
end_watch_games
end_net_games "$host_pid" "$join_pid"
kill $relay_pid 2>/dev/null; wait $relay_pid 2>/dev/null
# Bytes to each watcher: the host's bytes per second with 8, less those
# without, over 8 (both runs' own seconds).
per_watcher=$(awk -v a="$(fig "$E2E_WORK/w8_host.fig" bytes_sent)" -v sa="$(fig "$E2E_WORK/w8_host.fig" seconds)" \
    -v b="$(fig "$E2E_WORK/w0_host.fig" bytes_sent)" -v sb="$(fig "$E2E_WORK/w0_host.fig" seconds)" \
    'BEGIN { if (sa > 0 && sb > 0) printf "%.2f", (a / sa - b / sb) / 8 / 1000; else print "?" }')

echo "measuring: watchers by a code through a broker on loopback, 1 and 20" >&2
broker_port=$((20000 + RANDOM % 10000))
mosquitto -p "$broker_port" >/dev/null 2>&1 &
broker_pid=$!
sleep 0.5
broker_run() { # WATCHERS FIGURES: the host's published bytes a second
    local count=$1 figures=$2 port=$((30000 + RANDOM % 20000)) code=
    (cd "$fixture" && PADDLEBALL_SCREEN_TEXT=$E2E_WORK/bhost.txt PADDLEBALL_NET_FIGURES=$figures \
        exec setsid "$game" --host --port $port --broadcast --broker 127.0.0.1:$broker_port \
        </dev/null >/dev/null 2>&1) &
    local host=$!
    for _ in $(seq 100); do
        code=$(sed -n 's/^line Kod dla widzów: //p' "$E2E_WORK/bhost.txt" 2>/dev/null)
        [ -n "$code" ] && break
        sleep 0.1
    done
    net_game 19 ":$net_display" /dev/null --join 127.0.0.1 --port $port --computer right --level hard
    local join=$last_pid
    sleep 3
    watch_games "$count" --watch-code "$code" --broker 127.0.0.1:$broker_port
    sleep "$watch_s"
    end_watch_games
    end_net_games "$host" "$join"
    awk -v b="$(fig "$figures" broker_bytes_sent)" -v s="$(fig "$figures" seconds)" \
        'BEGIN { if (s > 0) printf "%.0f", b / s; else print "?" }'
}
up1=$(broker_run 1 "$E2E_WORK/b1_host.fig")
up20=$(broker_run 20 "$E2E_WORK/b20_host.fig")
kill $broker_pid 2>/dev/null; wait $broker_pid 2>/dev/null
kill $net_xvfb
wait $net_xvfb 2>/dev/null
watch_table=$(cat <<TABLE
| figure | ours | baseline | ratio | goal |
|---|---|---|---|---|
| own key to own screen, p99, 8 watchers fed directly (ms; ${wkey8_n:-0} presses; median ${wkey8_med:-?}) | ${wkey8_p99:-?} | ${wkey0_p99:-?} (none, same run; median ${wkey0_med:-?}) | $(ratio "${wkey8_p99:-0}" "${wkey0_p99:-1}") | within 0.5 ms of none |
| bytes per second to each watcher fed directly, on the wire with headers (kB/s) | ${per_watcher:-?} | 1 | $(ratio "${per_watcher:-0}" 1) | at most 1 kB/s |
| a watcher coming late: its link to its first frame of the match (ms; ${late_ticks:-?} ticks in) | ${late_ms:-?} | 200 | $(ratio "${late_ms:-0}" 200) | at most 200 ms |
| the host's upload through the broker, published bytes a second (20 watchers; 1 watcher) | ${up20:-?}; ${up1:-?} | ${up1:-?} | $(ratio "${up20:-0}" "${up1:-1}") | the same as with 1 (± 10 %) |
TABLE
)
echo "$watch_table"

echo "measuring: matches by a code on the test internet" >&2
if [ "$mode" = smoke ]; then online=$("$repo/bench/online.sh" "$game" "$fixture" 2); else online=$("$repo/bench/online.sh" "$game" "$fixture" 20); fi
# Homes with IPv6, dual stack and IPv6 alone: rows of the same table.
echo "measuring: matches by a code between homes with IPv6" >&2
online="$online
$("$repo/bench/online_ipv6.sh" "$game" "$fixture" $([ "$mode" = smoke ] && echo 2 || echo 20))"
# Against a build of before, where one is given (BASELINE_GAME): the meeting
# as fast as it was, and a game of before meeting one of now.
if [ -n "${BASELINE_GAME:-}" ]; then
    echo "measuring: matches by a code against a build of before" >&2
    online="$online
$("$repo/bench/online_before.sh" "$game" "$BASELINE_GAME" "$fixture" $([ "$mode" = smoke ] && echo 2 || echo 20))"
fi
# Resting between ticks, against the build of before in turns.
resting=
if [ -n "${BASELINE_GAME:-}" ]; then
    echo "measuring: what each way to play costs, resting, against a build of before" >&2
    resting=$("$repo/bench/resting.sh" "$bench" "$BASELINE_GAME" $([ "$mode" = smoke ] && echo "1 40" || echo "3 1000"))
fi
echo "measuring: matches by a code through the broker" >&2
if [ "$mode" = smoke ]; then relay=$(PRESSES=10 "$repo/bench/relay.sh" "$game" "$bench" 2); else relay=$("$repo/bench/relay.sh" "$game" "$bench" 20); fi
echo "measuring: matches with a stranger on the test internet" >&2
if [ "$mode" = smoke ]; then quick_homes=$("$repo/bench/quick.sh" "$game" "$bench" "$fixture" 2); else quick_homes=$("$repo/bench/quick.sh" "$game" "$bench" "$fixture" 20); fi
echo "measuring: the music and the cues on their streams" >&2
# The build before the two streams, for the figures held to it: BASELINE_GAME.
if [ "$mode" = smoke ]; then
    sound=$(IDLE_SECONDS=3 LOADED_SECONDS=3 "$repo/bench/sound.sh" "$game" "$fixture" "$bench" "${BASELINE_GAME:-}")
else
    sound=$("$repo/bench/sound.sh" "$game" "$fixture" "$bench" "${BASELINE_GAME:-}")
fi

if [ "$mode" = smoke ]; then
    levels=$("$bench/computer_sim" 2 classic)
    arcade_levels=$("$bench/computer_sim" 2 arcade)
    quick=$("$bench/quick_sim" 200)
else
    levels=$("$bench/computer_sim" 300 classic)
    arcade_levels=$("$bench/computer_sim" 300 arcade)
    quick=$("$bench/quick_sim" 10000)
fi

table=$(cat <<TABLE
| figure | ours | limit or baseline | ratio | goal |
|---|---|---|---|---|
| game clock over a match (ticks/s, from applause onsets) | ${clock_idle:-?} | 100 | $(clock_err "${clock_idle:-}") off | within 0.05 % |
| game clock, other core fully loaded | ${clock_busy:-?} | 100 | $(clock_err "${clock_busy:-}") off | within 0.05 % |
| key press to screen, median (ms, ${key_n:-0} presses) | ${key_med:-?} | 10 (one tick) | $(ratio "${key_med:-0}" 10) | |
| key press to screen, p99 (ms) | ${key_p99:-?} | 10 (one tick) | $(ratio "${key_p99:-0}" 10) | at most 11 ms |
| key press to screen, max (ms) | ${key_max:-?} | | | |
| key press to screen at --scale 2, median / p99 / max (ms, ${key2_n:-0} presses) | ${key2_med:-?} / ${key2_p99:-?} / ${key2_max:-?} | 10 (one tick) | $(ratio "${key2_p99:-0}" 10) | p99 at most 11 ms |
| key press to screen at --scale 3, median / p99 / max (ms, ${key3_n:-0} presses) | ${key3_med:-?} / ${key3_p99:-?} / ${key3_max:-?} | 10 (one tick) | $(ratio "${key3_p99:-0}" 10) | p99 at most 11 ms |
| key press to screen in an arcade match with its show, against \`--plain\` in turns, 1x: median / p99 / max (ms, ${ashow1_n:-0} and ${aplain1_n:-0} presses) | ${ashow1_med:-?} / ${ashow1_p99:-?} / ${ashow1_max:-?} | ${aplain1_med:-?} / ${aplain1_p99:-?} / ${aplain1_max:-?} | $(diff_ms "${ashow1_med:-?}" "${aplain1_med:-?}") / $(diff_ms "${ashow1_p99:-?}" "${aplain1_p99:-?}") ms | median within 0.3 ms, p99 within 1 ms |
| the same at --scale 3 (ms, ${ashow3_n:-0} and ${aplain3_n:-0} presses) | ${ashow3_med:-?} / ${ashow3_p99:-?} / ${ashow3_max:-?} | ${aplain3_med:-?} / ${aplain3_p99:-?} / ${aplain3_max:-?} | $(diff_ms "${ashow3_med:-?}" "${aplain3_med:-?}") / $(diff_ms "${ashow3_p99:-?}" "${aplain3_p99:-?}") ms | median within 0.3 ms, p99 within 1 ms |
| key press to screen with --fullscreen on 1920x1080 (the picture at 2x), median / p99 / max (ms, ${keyf_n:-0} presses) | ${keyf_med:-?} / ${keyf_p99:-?} / ${keyf_max:-?} | 10 (one tick) | $(ratio "${keyf_p99:-0}" 10) | p99 at most 11 ms |
| start-up, exec to first frame (ms) | $game_start | $min_start (minimal program) | $(ratio "$game_start" "$min_start") | at most 1.25 x |
| the title (\`--menu\`): exec to its first frame (ms) | $menu_start | $game_start (the default game, same run) | $(ratio "$menu_start" "$game_start") | at most 1.15 x |
| the title in English (\`LANG=en_US.UTF-8\`): exec to its first frame (ms) | $menu_en_start | $menu_c_start (\`LANG=C.UTF-8\`, Polish, same run) | $(ratio "$menu_en_start" "$menu_c_start") | at most 1.05 x |
| the same in English on the same locale (\`LANG=C.UTF-8 LANGUAGE=en\`) (ms) | $menu_c_en_start | $menu_c_start (\`LANG=C.UTF-8\`, same run) | $(ratio "$menu_c_en_start" "$menu_c_start") | at most 1.05 x |
$language_rows
| the menu: key press to the menu's change on screen, median / p99 / max (ms, ${mkey_n:-0} presses) | ${mkey_med:-?} / ${mkey_p99:-?} / ${mkey_max:-?} | 11 | $(ratio "${mkey_p99:-0}" 11) | p99 at most 11 ms |
| the title: CPU before its demo starts, nothing pressed (% of a core) | $cpu_menu | 2 | $(ratio "$cpu_menu" 2) | at most 2 % |
| the title's demo: CPU while it plays (% of a core; frames a second: ${fps_demo:-?}) | ${cpu_demo:-?} | 10 | $(ratio "${cpu_demo:-0}" 10) | at most 10 % |
| the menu's tick after the picture's change, median / max (ms, ${mtick_n:-0} presses) | ${mtick_med:-?} / ${mtick_max:-?} | 30 | $(ratio "${mtick_max:-0}" 30) | within 30 ms |
| the menu: the settings file read and checked, typical / 64 kB (µs) | $settings_us / $settings_largest_us | 1000 | $(ratio "$settings_largest_us" 1000) | under 1 ms |
| the controller support, no controller (ms; SDL's subsystem started and read once in a fresh process, which the game does after its first frame) | $controllers_ms | 5 | $(ratio "$controllers_ms" 5) | at most 5 ms |
| draw_frame into memory (µs) | $(awk -v n="$frame_ns" 'BEGIN{printf "%.1f", n/1000}') | $(awk -v n="$memcpy_ns" 'BEGIN{printf "%.1f", n/1000}') (memcpy of the same bytes) | $(ratio "$frame_ns" "$memcpy_ns") | at most 3 x |
| draw_frame with the copy at --scale 2 / 3 (µs) | $(awk -v a="$frame2_ns" -v b="$frame3_ns" 'BEGIN{printf "%.1f / %.1f", a/1000, b/1000}') | | | (reported) |
| draw_frame of an arcade rally at the ceiling's speed with its trail, count and flash (µs) | $(awk -v n="$arcade_show_ns" 'BEGIN{printf "%.1f", n/1000}') | $(awk -v n="$arcade_plain_ns" 'BEGIN{printf "%.1f", n/1000}') (the same frame, the show off) | $(ratio "$arcade_show_ns" "$arcade_plain_ns") | at most 1.2 x |
| the computer's decision, with a fresh prediction (ns) | $decide_ns | 1000 | $(ratio "$decide_ns" 1000) | at most 1 µs |
| the same by the arcade rules, the longest flight (ns) | $decide_arcade_ns | 1000 | $(ratio "$decide_arcade_ns" 1000) | at most 1 µs |
| the same, its return placed in the same decision: eight returns weighed (ns) | $decide_placing_ns | 1000 | $(ratio "$decide_placing_ns" 1000) | under 1 µs |
| auto's decision on the tick after a point by the classic rules, its ceiling for a rate met before (ns; the first time for a rate some µs) | $auto_point_ns | | | (reported) |
| catch-up of 10,000 ticks (µs) | $ticks_us | 1000 | $(ratio "$ticks_us" 1000) | under 1 ms |
| peak resident memory (kB) | $game_rss | $min_rss (minimal program) | $(ratio "$game_rss" "$min_rss") | at most 1.2 x |
| a whole match recorded (bytes; demos at easy, normal, hard: mean / largest) | $replay_sizes | 4096 | $(ratio "$replay_largest" 4096) | at most 4 kB |
| reading and checking the largest recording, in-process (ms) | $replay_check_ms | 5 | $(ratio "$replay_check_ms" 5) | at most 5 ms |
| \`paddleball --replay FILE --check\` on the largest, the whole command (ms) | $replay_command_ms | $version_command_ms (\`paddleball --version\`: loading its libraries) | $(ratio "$replay_command_ms" 5) of 5 ms | at most 5 ms |
| CPU while the window is inactive (% of a core) | $cpu_inactive | 0; the minimal program, idle: $min_inactive | | at most 0.5 % |
| CPU while active (% of a core) | $cpu_active | | | (reported) |
| frames per second while active | $fps | | | (reported) |
| key press to screen with --save-power, median / p99 / max (ms, ${keysp_n:-0} presses) | ${keysp_med:-?} / ${keysp_p99:-?} / ${keysp_max:-?} | ${key_p99:-?} (p99 without it, same run) | $(ratio "${keysp_p99:-0}" "${key_p99:-1}") | p99 no worse |
| CPU while active with --save-power (% of a core) | $cpu_save_power | $cpu_active (without it) | $(ratio "$cpu_save_power" "$cpu_active") | at most 10 % |
| frames per second with --save-power | $fps_save_power | 100 (ticks a second) | | (reported) |
| network game: own key to own screen, p99 (ms; 50 +- 10 ms each way, 2 % loss; ${nkey_n:-0} presses; median ${nkey_med:-?}, max ${nkey_max:-?}) | ${nkey_p99:-?} | ${bkey_p99:-?} (the local game beside a second game on this machine, as the network's other side is; median ${bkey_med:-?}, max ${bkey_max:-?}); ${key_p99:-?} (the local game alone) | $(ratio "${nkey_p99:-0}" "${bkey_p99:-1}") | within 1 ms of the local game |
| network game: the other player's key to this screen, median (ms; same link; ${okey_n:-0} presses; p99 ${okey_p99:-?}) | ${okey_med:-?} | 50 (the one-way delay) + 15 | $(ratio "${okey_med:-0}" 65) of 65 | at most 65 ms |
| network game: deepest correction (ticks re-run at once) and its cost (µs); the slowest correction (µs) | ${deepest:-?}; ${slowest_us:-?} | 1000 µs | | at most 1 ms |
| network game: wrong or missing cues heard per 100 cues, both computers through a whole match on the same link (host; joining side) | ${cues_host:-?}; ${cues_join:-?} | 0 | | as few as the design allows |
| network game: corrections in that match (joining side, of ${match_ticks:-?} ticks) | ${corrections:-?} | | | (reported) |
| network game: how far apart the two matches ran, most over ${net_seconds:-?} s (ticks, against one clock) | ${clock_apart:-?} | 3 | $(ratio "${clock_apart:-0}" 3) | at most 3 ticks |
| network game: bytes per second each way, on the wire with IP and UDP headers (kB/s; host out; joining side out) | ${host_out:-?}; ${join_out:-?} | 10 | $(ratio "${host_out:-0}" 10) | at most 10 kB/s |
TABLE
)
echo "$table"
if [ "$mode" != smoke ]; then
    {
        echo "# Performance"
        echo
        echo "Measured by \`./bench.sh\` on $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores,"
        echo "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), on Xvfb and a private"
        echo "PulseAudio server with a null sink. Medians of $runs runs where a figure is repeated;"
        echo "ratios are taken within the run."
        echo
        echo "$table"
        echo
        echo "## The network game in simulated time"
        echo
        echo "\`net_sim\` (in-process: both sides' rollback through a simulated link of 50 +- 10 ms"
        echo "each way and 2 % loss, the real rules, players modelled as hands that hold a control"
        echo "for 50 to 400 ms whatever the screen shows). What each tick of \`--input-delay\`"
        echo "buys, and how far apart two clocks that run apart stay:"
        echo
        echo "$net_sim_tables"
        echo
        if [ -n "$resting" ]; then
            echo "## Resting between ticks"
            echo
            echo "\`bench/resting.sh\` (BASELINE_GAME: the build before the one loop), the two builds"
            echo "in turns; CPU from /proc over 5 s, 3 s after the window opened:"
            echo
            echo "$resting"
            echo
        fi
        echo "## Matches by a code"
        echo
        echo "\`bench/online.sh\` on the tests' internet of network namespaces (mosquitto and"
        echo "coturn's STUN server on it, two homes behind routers that masquerade with nftables"
        echo "and let in nothing nobody inside asked for; the IPv6 rows by \`bench/online_ipv6.sh\`, the"
        echo "homes routed without NAT behind the same firewall), both games of the release build:"
        echo
        echo "$online"
        echo
        echo "Where the routers open no direct path, \`bench/relay.sh\`: both routers give every"
        echo "destination another port, the games use their default servers (the broker over TLS,"
        echo "25 ms each way from each home through a delaying proxy of the bench's own):"
        echo
        echo "$relay"
        echo
        echo "## The music and the cues"
        echo
        echo "\`bench/sound.sh\`, from the sound server's recording of the fixture's tones (the"
        echo "music on its deep stream, the cues on their short one):"
        echo
        echo "$sound"
        echo
        echo "## Watching a match"
        echo
        echo "The host with a person at the keys and nobody serving, the other side's computer"
        echo "through the relay (50 +- 10 ms each way, 2 % loss); watchers' games on the second X"
        echo "server, niced; for watchers by a code, mosquitto on loopback:"
        echo
        echo "$watch_table"
        echo
        echo "## The computer's levels against modelled players"
        echo
        echo "\`computer_sim 300 classic\` (in-process, through the real rules and the real computer;"
        echo "the models are in \`bench/modelled_person.cpp\`):"
        echo
        echo "$levels"
        echo
        echo "## Matches with a stranger: the pairing in simulated time"
        echo
        echo "\`quick_sim 10000\` (in-process, real keys and the real rule, \`tests/quick_crowd.h\`):"
        echo
        echo '```'
        echo "$quick"
        echo '```'
        echo
        cat <<'TEXT'
The crowd: seekers arrive 10 a second at levels spread evenly, 5 % of messages are
lost, delays run up to 2 s each way, and two brokers each see two thirds of the
seekers. The keys are new each run, so the figures move a little from run to run.
`crowd_seeker_seconds_stranded_past_10s` counts, once a second, each seeker that has
waited 10 s while another that has waited as long is in range both ways on a broker
both hear and has not failed it (`..._unpaired_10s_after_hearing_each_other`, only
once the two have had each other in their pools for 10 s; `crowd_seekers_ever_stranded_past_10s`,
the seekers so counted at least once); the `crowd_stranded_lower_*` lines say why the lower
of such a pair in id (the one to invite) had not: it was waiting on an invitation to
one that had left, agreed elsewhere, accepted (on its way), had one of its own out,
or had not answered yet. `crowd_bytes_a_seeker_sent_a_minute_per_broker_*` are what
each seeker sent on each of its brokers in its search, seeks and notes with every
copy and MQTT's and TLS's headers, by the minute where it sought longer.
`lone_seeker_seconds_past_10s_per_10000_seekers` is the network's own floor: pairs
with nobody else to contend with, arriving together on the same network, counted
the same way. A pair needs up to 12 s at these delays before the lower can invite
(a seek every 2 s, heard after up to 2 s, named in the next, invited, accepted),
and more when one of those is lost, so neither count can reach nought.
TEXT
        echo
        echo "On the tests' internet of namespaces, \`bench/quick.sh\` (two \`--quick\` games of the"
        echo "release build, one at each home, started at once; their levels each in a state"
        echo "folder of its own; the flood by \`bench/seek_flood\` from a home):"
        echo
        echo "| figure | measured | path |"
        echo "|---|---|---|"
        echo "$quick_homes"
        echo
        echo "## The arcade rules against modelled players"
        echo
        echo "\`computer_sim 300 arcade\`:"
        echo
        echo "$arcade_levels"
        echo
        cat <<'TEXT'
The longest matches: the rules fix the ball's speed and its angle (a hit only turns
it), so a match lasts as long as both sides keep missing rarely. Two sides that each
miss about one flight in twenty (the practised and expert models against hard, master
or auto) take 5 to 7 minutes on average, and the longest of 300 such matches 10 to 15;
every match of the lower five rungs, and every demo, ends within 7.3 minutes. Tried
and left out: a computer that misreads more as a rally grows long (past 12 returns,
1 % more a return) brought the longest down to 10.4 minutes, but auto then stopped
matching the person (the expert won 77 % against auto after a match), since it cannot
make up for misses its own count does not know of.
TEXT
    } >"$repo/docs/PERFORMANCE.md"
fi
