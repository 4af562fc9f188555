#!/bin/bash
# The music on its deep stream and the cues on their short one, measured
# from the sound server's recording (the fixture's pure tones): dropouts of
# the music idle and with every other core loaded, the hit cue after the
# frame that shows it, the music's silence after the game is held, and the
# CPU of an open menu with the music playing. Prints a Markdown table.
#   bench/sound.sh GAME FIXTURE_DIR BENCH_DIR [BASELINE_GAME]
# run by tests/e2e/run-e2e.sh (its X server and null sink); BASELINE_GAME,
# another build of the game, is measured beside it for the menu's CPU.
# IDLE_SECONDS (120) and LOADED_SECONDS (600) set the dropout runs;
# DROPOUTS=no leaves them out.
set -u
game=$1 fixture=$2 bench=$3 baseline=${4:-}
idle_s=${IDLE_SECONDS:-120} loaded_s=${LOADED_SECONDS:-600}

run_with() { # GAME ARGS... -- PROBE...: the game in the fixture folder while the probe runs
    local g=$1
    shift
    local args=()
    while [ "$1" != -- ]; do args+=("$1"); shift; done
    shift
    (cd "$fixture" && exec setsid "$g" "${args[@]}" </dev/null >/dev/null 2>&1) &
    local pid=$!
    "$@"
    local status=$?
    kill -- -"$pid" 2>/dev/null
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    sleep 0.5
    return $status
}

burners=()
load_other_cores() {
    for _ in $(seq $(($(nproc) - 1))); do (while :; do :; done) & burners+=($!); done
}
unload() {
    for p in "${burners[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
    burners=()
}
trap unload EXIT

# CPU of the process over SECONDS, in % of a core, from its clock ticks.
cpu_of() { # PID SECONDS
    local hz before after
    hz=$(getconf CLK_TCK)
    before=$(awk '{print $14 + $15}' "/proc/$1/stat")
    sleep "$2"
    after=$(awk '{print $14 + $15}' "/proc/$1/stat")
    awk -v a="$before" -v b="$after" -v s="$2" -v hz="$hz" 'BEGIN { printf "%.2f", (b - a) * 100 / hz / s }'
}
menu_cpu() { # GAME
    (cd "$fixture" && exec setsid "$1" --menu </dev/null >/dev/null 2>&1) &
    local pid=$!
    sleep 4
    local game_pid
    game_pid=$(pgrep -P "$pid" -x paddleball || echo "$pid")
    cpu_of "$game_pid" 20
    kill -- -"$pid" 2>/dev/null
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    sleep 0.5
}

loaded=()
if [ "${DROPOUTS:-yes}" != no ]; then
    echo "measuring: music dropouts, $idle_s s, nothing else running" >&2
    read -r idle_drops idle_ms _ < <(run_with "$game" -- "$bench/sound_probe" dropouts paddleball "$idle_s")
    for run in 1 2; do
        echo "measuring: music dropouts, $loaded_s s, every other core loaded (run $run)" >&2
        load_other_cores
        read -r drops ms _ < <(run_with "$game" -- "$bench/sound_probe" dropouts paddleball "$loaded_s")
        unload
        loaded+=("$drops (${ms} ms)")
    done
fi
# The hit cue: this machine's figure moves from run to run (the other
# game's too), so three runs of each, taken in turns; the median of each.
echo "measuring: the hit cue after its frame" >&2
hits=() base_hits=()
for _ in 1 2 3; do
    hits+=("$(run_with "$game" -- "$bench/sound_probe" hit paddleball 16)")
    [ -n "$baseline" ] && base_hits+=("$(run_with "$baseline" -- "$bench/sound_probe" hit paddleball 16)")
done
middle() { printf '%s\n' "$@" | sort -n -k1 | sed -n 2p; } # the middle of three, by median
read -r hit_med hit_max hit_n < <(middle "${hits[@]}")
read -r base_med base_max _ < <(middle "${base_hits[@]:-- - -}")
echo "measuring: the music's silence after the game is held" >&2
read -r held_med held_max held_n < <(run_with "$game" -- "$bench/sound_probe" held paddleball 10)
echo "measuring: CPU of an open menu, the music playing" >&2
cpu_menu=$(menu_cpu "$game")
cpu_base=-
[ -n "$baseline" ] && cpu_base=$(menu_cpu "$baseline")

echo "| figure | ours | goal |"
echo "|---|---|---|"
echo "| music dropouts heard in $loaded_s s, window active, every other core loaded (two runs; ms lost) | ${loaded[0]:-?}; ${loaded[1]:-?} | 0 and 0 |"
echo "| music dropouts heard in $idle_s s, nothing else running (ms lost) | ${idle_drops:-?} (${idle_ms:-?} ms) | 0 |"
echo "| hit cue after the frame that shows the ball turning, median / max (ms, $hit_n serves; the middle of 3 runs; the build before, same runs: ${base_med:--} / ${base_max:--}) | ${hit_med:-?} / ${hit_max:-?} | at most 15 / 25 ms, as the build before |"
echo "| the music silent after the game is held (another window takes the focus), median / max (ms, $held_n holds) | ${held_med:-?} / ${held_max:-?} | within 50 ms |"
echo "| CPU while a menu is open, nothing pressed, the music playing (% of a core; the build before the two streams, same run) | $cpu_menu | at most 2 % ($cpu_base) |"
