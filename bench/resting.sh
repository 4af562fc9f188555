#!/bin/bash
# What a match costs now that every start but the bare game rests between
# ticks, against a build of before, the two taken in turns so that whatever
# else the machine does falls on both alike. Runs under tests/e2e/run-e2e.sh
# (a virtual X server and a real-time sound server of its own), on a screen
# with room for --scale 3:
#   E2E_SCREEN=2048x1536x24 tests/e2e/run-e2e.sh "$PWD/bench/resting.sh" \
#       BUILD/paddleball REPO BUILD/bench BEFORE/paddleball [ROUNDS [PRESSES]]
# (all paths whole) prints a markdown table; every game it starts is ended
# by its id.
set -u
game=$E2E_GAME repo=$E2E_REPO bench=$1 before=$2 rounds=${3:-3} presses=${4:-1000}
media=$E2E_WORK/resting-media
fixture=$E2E_WORK/resting-fixture
mkdir -p "$media" && cp -r "$repo"/sprites "$repo"/backgrounds "$repo"/music "$repo"/sound "$media"/
"$bench/fixture_media" "$fixture"
export XDG_CONFIG_HOME=$E2E_WORK/resting-config XDG_STATE_HOME=$E2E_WORK/resting-state
export XDG_DATA_HOME=$E2E_WORK/resting-data

median() { sort -n | awk '{a[NR]=$1} END {if (NR == 0) print "?"; else print a[int((NR + 1) / 2)]}'; }

# % of a core of a process over `seconds`, from /proc.
cpu_of() { # pid seconds
    local t0 t1 s0 s1
    t0=$(awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null) || { echo "?"; return; }
    s0=$(date +%s.%N)
    sleep "$2"
    t1=$(awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null) || { echo "?"; return; }
    s1=$(date +%s.%N)
    awk -v a="$t0" -v b="$t1" -v s="$s0" -v e="$s1" -v hz="$(getconf CLK_TCK)" \
        'BEGIN { printf "%.1f\n", (b - a) / hz / (e - s) * 100 }'
}

# The window of the last game gone before the next starts.
quiet() {
    for _ in $(seq 50); do pgrep -x paddleball >/dev/null || return 0; sleep 0.1; done
}

# One game on the real media: its CPU from `settle` seconds on, over 5 s.
game_cpu() { # program settle args...
    local program=$1 settle=$2
    shift 2
    quiet
    (cd "$media" && exec setsid "$program" "$@" </dev/null >/dev/null 2>&1) &
    local pid=$!
    sleep "$settle"
    cpu_of "$pid" 5
    kill -- -"$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}

# Both sides of a match at home and a direct watcher: each one's CPU.
home_cpu() { # program
    quiet
    local port=$((24300 + RANDOM % 500))
    (cd "$media" && exec setsid "$1" --host --port "$port" --computer left </dev/null >/dev/null 2>&1) &
    local host=$!
    sleep 1.5
    (cd "$media" && exec setsid "$1" --join 127.0.0.1 --port "$port" --computer right </dev/null >/dev/null 2>&1) &
    local joiner=$!
    sleep 2
    (cd "$media" && exec setsid "$1" --watch 127.0.0.1 --port "$port" </dev/null >/dev/null 2>&1) &
    local watcher=$!
    sleep 4
    # The three over the same 5 s.
    cpu_of "$host" 5 >"$E2E_WORK/cpu_host" &
    local a=$!
    cpu_of "$joiner" 5 >"$E2E_WORK/cpu_joiner" &
    local b=$!
    cpu_of "$watcher" 5 >"$E2E_WORK/cpu_watcher"
    wait $a $b
    local h j w
    h=$(cat "$E2E_WORK/cpu_host") j=$(cat "$E2E_WORK/cpu_joiner") w=$(cat "$E2E_WORK/cpu_watcher")
    for p in $watcher $joiner $host; do kill -- -"$p" 2>/dev/null; done
    for p in $watcher $joiner $host; do wait "$p" 2>/dev/null; done
    echo "$h $j $w"
}

declare -A samples
add() { samples[$1]="${samples[$1]:-} $2"; }
for round in $(seq "$rounds"); do
    order="new old"
    [ $((round % 2)) = 0 ] && order="old new"
    for build in $order; do
        program=$game
        [ "$build" = old ] && program=$before
        echo "measuring: round $round, the $build build" >&2
        add "$build.1x" "$(game_cpu "$program" 3 --computer right)"
        add "$build.3x" "$(game_cpu "$program" 3 --computer right --scale 3)"
        add "$build.full" "$(game_cpu "$program" 3 --computer right --fullscreen)"
        add "$build.demo" "$(game_cpu "$program" 3 --rules arcade --computer both --level master)"
        add "$build.bare" "$(game_cpu "$program" 3)"
        read -r h j w < <(home_cpu "$program")
        add "$build.host" "$h"
        add "$build.joiner" "$j"
        add "$build.watcher" "$w"
    done
done
# The title's demo starts 20 s in: once each build.
for build in new old; do
    program=$game
    [ "$build" = old ] && program=$before
    add "$build.title" "$(game_cpu "$program" 22 --menu)"
done
med() { printf '%s\n' ${samples[$1]} | median; }

# Key press to screen, you against the computer, at 1x and 3x: the presses
# of both builds in turns of PRESSES/4, pooled.
: >"$E2E_WORK/keys.txt"
for s in 1 3; do
    for build in new old; do : >"$E2E_WORK/keys_${build}_$s.txt"; done
done
turns=4
for turn in $(seq $turns); do
    order="new old"
    [ $((turn % 2)) = 0 ] && order="old new"
    for s in 1 3; do
        for build in $order; do
            program=$game
            [ "$build" = old ] && program=$before
            quiet
            (cd "$fixture" && exec setsid "$program" --computer right --scale "$s" </dev/null >/dev/null 2>&1) &
            pid=$!
            PROBE_SAMPLES="$E2E_WORK/keys_${build}_$s.txt" "$bench/latency_probe" paddleball \
                $((presses / turns)) "$s" >/dev/null
            kill -- -"$pid" 2>/dev/null
            wait "$pid" 2>/dev/null
        done
    done
done
pooled() {
    sort -n "$1" | awk '{a[NR] = $1} END {
        if (NR == 0) { print "? ? 0"; exit }
        i = int(0.99 * NR) + 1; if (i > NR) i = NR
        printf "%.2f %.2f %d\n", a[int((NR + 1) / 2)], a[i], NR }'
}
read -r n1_med n1_p99 n1_n < <(pooled "$E2E_WORK/keys_new_1.txt")
read -r o1_med o1_p99 o1_n < <(pooled "$E2E_WORK/keys_old_1.txt")
read -r n3_med n3_p99 n3_n < <(pooled "$E2E_WORK/keys_new_3.txt")
read -r o3_med o3_p99 o3_n < <(pooled "$E2E_WORK/keys_old_3.txt")

# The other side's key press to its paddle moving on this screen, a network
# match at home on loopback: the host (the person at the keys) on this X
# server, the joining game (the computer) on a second one, both builds in
# turns of PRESSES/8.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$E2E_WORK/other_display" \
    >/dev/null 2>&1 &
other_xvfb=$!
for _ in $(seq 100); do [ -s "$E2E_WORK/other_display" ] && break; sleep 0.05; done
other=:$(head -n 1 "$E2E_WORK/other_display")
for build in new old; do : >"$E2E_WORK/other_$build.txt"; done
for turn in $(seq $turns); do
    order="new old"
    [ $((turn % 2)) = 0 ] && order="old new"
    for build in $order; do
        program=$game
        [ "$build" = old ] && program=$before
        quiet
        port=$((24900 + RANDOM % 500))
        (cd "$fixture" && exec setsid "$program" --host --port "$port" </dev/null >/dev/null 2>&1) &
        host=$!
        sleep 1.5
        (cd "$fixture" && DISPLAY=$other exec setsid "$program" --join 127.0.0.1 --port "$port" \
            --computer right </dev/null >/dev/null 2>&1) &
        joiner=$!
        sleep 4
        PROBE_SAMPLES="$E2E_WORK/other_$build.txt" "$bench/latency_probe" paddleball \
            $((presses / turns / 2)) 1 "$other" >/dev/null
        for p in $joiner $host; do kill -- -"$p" 2>/dev/null; done
        for p in $joiner $host; do wait "$p" 2>/dev/null; done
    done
done
kill $other_xvfb 2>/dev/null
wait $other_xvfb 2>/dev/null
read -r on_med on_p99 on_n < <(pooled "$E2E_WORK/other_new.txt")
read -r oo_med oo_p99 oo_n < <(pooled "$E2E_WORK/other_old.txt")

# The game clock over a whole match and the music's dropouts in 120 s with
# every other core loaded, on the fixture's tones: two people at the keys
# (--plain, a start that rests), this build.
on_fixture() { # probe arguments...
    quiet
    (cd "$fixture" && exec setsid "$game" --plain </dev/null >/dev/null 2>&1) &
    local pid=$!
    "$@"
    kill -- -"$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}
read -r clock_tps clock_points < <(on_fixture "$bench/sound_probe" clock paddleball)
burners=()
for _ in $(seq $(($(nproc) - 1))); do
    (while :; do :; done) &
    burners+=($!)
done
read -r drops drops_ms _ < <(on_fixture "$bench/sound_probe" dropouts paddleball "${DROPOUT_SECONDS:-120}")
kill "${burners[@]}" 2>/dev/null
wait "${burners[@]}" 2>/dev/null
clock_err=$(awk -v r="${clock_tps:-}" 'BEGIN { if (r == "") print "?"; else printf "%+.3f %%", (r - 100) / 100 * 100 }')

cat <<TABLE
| figure (% of a core unless said; median of $rounds rounds in turns) | this build | the build before | goal |
|---|---|---|---|
| a match: you against the computer, 1x, music on | $(med new.1x) | $(med old.1x) | at most 3 |
| the same at --scale 3 | $(med new.3x) | $(med old.3x) | at most 5 |
| the same --fullscreen ($(echo "${E2E_SCREEN:-1024x768x24}" | cut -dx -f1,2)) | $(med new.full) | $(med old.full) | at most 5 |
| an arcade demo of two computers at master | $(med new.demo) | $(med old.demo) | (reported) |
| a network match at home: the host / the joiner / a direct watcher | $(med new.host) / $(med new.joiner) / $(med new.watcher) | $(med old.host) / $(med old.joiner) / $(med old.watcher) | at most 5 each |
| the title's demo (once each) | $(med new.title) | $(med old.title) | at most 5 |
| the bare game, \`paddleball\` with no option (unchanged: it never waits) | $(med new.bare) | $(med old.bare) | as before |
| the other side's key press to its paddle on this screen, a match at home, median / p99 (ms; $on_n and $oo_n presses) | $on_med / $on_p99 | $oo_med / $oo_p99 | no worse than before |
| the game clock over a whole match, two people (--plain; ${clock_points:-?} points) | ${clock_tps:-?} ticks a second ($clock_err) | | within 0.05 % of 100 |
| music dropouts in ${DROPOUT_SECONDS:-120} s, every other core loaded (--plain; ms lost) | ${drops:-?} (${drops_ms:-?} ms) | | 0 |
| key press to screen at 1x, median / p99 (ms; $n1_n and $o1_n presses) | $n1_med / $n1_p99 | $o1_med / $o1_p99 | p99 at most 11; within 0.3 of before |
| key press to screen at 3x, median / p99 (ms; $n3_n and $o3_n presses) | $n3_med / $n3_p99 | $o3_med / $o3_p99 | p99 at most 11; within 0.3 of before |
TABLE
