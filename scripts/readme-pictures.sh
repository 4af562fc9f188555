#!/bin/bash
# Makes the README's pictures from the real game on a virtual X server of
# its own (no sound): the title, the computer's menu, a match under way (the
# computer on both sides), an arcade rally with its trail and count, and
# the code of a match across the internet, which a broker (mosquitto) and
# a STUN server (coturn's) on this machine's loopback give out. Everything
# it starts is ended when it ends.
#   scripts/readme-pictures.sh [BUILD_DIR [OUT_DIR]]
# BUILD_DIR: a build with the tests (for xshot); docs/pictures by default.
set -u
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build-test}" && pwd)
out=${2:-$repo/docs/pictures}
game=$build/paddleball shot=$build/tests/e2e/xshot
for tool in Xvfb xdotool mosquitto turnserver "$game" "$shot"; do
    command -v "$tool" >/dev/null ||
        { echo "Making the pictures needs $tool, which is not there." >&2; exit 1; }
done
mkdir -p "$out"
work=$(mktemp -d /tmp/paddleball-pictures.XXXXXX)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

display=
for n in $(seq 140 240); do
    if [ ! -e /tmp/.X$n-lock ] && [ ! -e /tmp/.X11-unix/X$n ]; then display=$n; break; fi
done
Xvfb :$display -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -e /tmp/.X11-unix/X$display ] && break; sleep 0.05; done
export DISPLAY=:$display PULSE_SERVER=unix:$work/no-sound
export XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state XDG_DATA_HOME=$work/data

# The game from the repository's folder, its media there; ended after.
run_game() { # OPTION...
    (cd "$repo" && exec "$game" "$@" >"$work/game.log" 2>&1) &
    game_pid=$!
    for _ in $(seq 100); do
        window=$(xdotool search --name '^paddleball$' 2>/dev/null | head -1)
        [ -n "$window" ] && break
        sleep 0.05
    done
    [ -n "$window" ] || { cat "$work/game.log" >&2; echo "The game opened no window." >&2; exit 1; }
    xdotool windowfocus "$window" 2>/dev/null
}
end_game() {
    kill "$game_pid" 2>/dev/null
    wait "$game_pid" 2>/dev/null
}
keys() { for k in "$@"; do xdotool key "$k"; sleep 0.15; done; }
picture() { # NAME: after the screen has settled
    sleep 0.8
    "$shot" paddleball "$out/$1.png" || { echo "Could not take the picture $1." >&2; exit 1; }
}

run_game --menu
picture title
keys Down Return
picture menu
end_game

run_game --computer both --level normal --seed 7
sleep 4
picture match
end_game

# An arcade rally at master, fast enough for its trail and long enough to
# be counted (the same seed, the same rally).
run_game --rules arcade --computer both --level master --seed 21
sleep "${ARCADE_AT_S:-21}"
"$shot" paddleball "$out/arcade.png" || { echo "Could not take the picture arcade." >&2; exit 1; }
end_game

port=$((20000 + RANDOM % 20000))
cat >"$work/mosquitto.conf" <<CONF
listener $port 127.0.0.1
allow_anonymous true
CONF
mosquitto -c "$work/mosquitto.conf" >"$work/mosquitto.log" 2>&1 &
pids+=($!)
turnserver -n --stun-only --listening-ip=127.0.0.1 --listening-port=$((port + 1)) --no-cli \
    --no-tls --no-dtls --log-file=stdout >"$work/stun.log" 2>&1 &
pids+=($!)
sleep 0.5
run_game --host --online --broker 127.0.0.1:$port --stun 127.0.0.1:$((port + 1))
picture online-code
end_game
echo "The pictures are in $out."
