#!/bin/bash
# Runs the end-to-end tests on a virtual X server and a private sound server
# with a null sink paced in real time, both started here and both ended by
# their ids when the run ends, whatever happens.
#   run-e2e.sh E2E_TEST_BINARY GAME_BINARY REPO_DIR [gtest arguments]
set -u
tests=$1 game=$2 repo=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
# The games speak Polish unless a test gives them an English desktop,
# whatever the locale of the machine the tests run on.
unset LANGUAGE LC_ALL LC_MESSAGES
export LANG=C.UTF-8

work=$(mktemp -d /tmp/paddleball-e2e.XXXXXX)
# Others may pass through it (never list it): a game the tests run as an
# ordinary user reaches its own folder and sound server in there.
chmod 711 "$work"
pids=()
# Every process of this run: the servers, and whatever the tests started
# and left behind should the test binary itself have died (each has this
# run's folder in its environment).
left_behind() {
    grep -lsz "^E2E_WORK=$work\$" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3
}
cleanup() {
    for p in $(left_behind); do [ "$p" != $$ ] && kill -9 "$p" 2>/dev/null; done
    # The networks of namespaces a test made and could not take down.
    for d in "$work"/paddleball-home.*; do
        [ -d "$d" ] || continue
        "$here/home-net.sh" down "$d"
        "$here/internet-net.sh" down "$d"
    done
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

for tool in Xvfb pulseaudio parec /usr/bin/xmessage; do
    command -v "$tool" >/dev/null || { echo "The end-to-end tests need $tool, which is not installed." >&2; exit 1; }
done

# The servers' socket folder made beforehand: two X servers started side by
# side on a fresh machine both try to make it, and the one that loses the
# race gives up ("Cannot create /tmp/.X11-unix", seen on a new machine).
if [ ! -d /tmp/.X11-unix ]; then
    mkdir -p /tmp/.X11-unix 2>/dev/null && chmod 1777 /tmp/.X11-unix 2>/dev/null
fi
# The X server takes the first display number free and says which once it
# listens: no search for a free lock file, which races between runs
# started together.
Xvfb -displayfd 3 -screen 0 "${E2E_SCREEN:-1024x768x24}" -nolisten tcp -noreset \
    3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
display=$(head -n 1 "$work/display" 2>/dev/null)
[ -n "$display" ] && [ -e /tmp/.X11-unix/X$display ] || { cat "$work/xvfb.log" >&2; echo "The virtual X server did not start." >&2; exit 1; }
export DISPLAY=:$display

# The sound server, private to this run: its own runtime folder and home,
# a null sink that never rewinds (with rewinds its monitor loses stretches
# of time, measured: 1.1 s recorded of 3 s played),
# and ALSA's default device pointed at it.
export XDG_RUNTIME_DIR=$work/run HOME=$work/home
mkdir -p -m 700 "$XDG_RUNTIME_DIR" "$HOME"
printf 'pcm.!default { type pulse }\nctl.!default { type pulse }\n' >"$HOME/.asoundrc"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes \
    --load="module-null-sink sink_name=capture rate=44100 norewinds=1" \
    --load=module-native-protocol-unix >"$work/pulse.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
pactl info >/dev/null 2>&1 || { cat "$work/pulse.log" >&2; echo "The sound server did not start." >&2; exit 1; }
pactl set-default-sink capture >/dev/null

mkdir -p "$work/boxes"
export E2E_WORK=$work E2E_GAME=$game E2E_REPO=$repo E2E_BIN_DIR=$here/bin E2E_BOX_DIR=$work/boxes
# The library's own allocations are not ours to audit here.
export ASAN_OPTIONS=detect_leaks=0
"$tests" "$@"
