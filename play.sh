#!/bin/bash
# Installs what is missing, builds the game and starts it on its title, as
# the desktop's menu entry does; with options (./play.sh --help) they go to
# the game instead, and the game without any is the bare two-person match.
set -u
# A recording named on the command line is the player's own path, from here.
export PADDLEBALL_START_DIR="$PWD"
cd "$(dirname "$0")"
source scripts/packages.sh
scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}" || exit 1

if ! cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DPADDLEBALL_TESTS=OFF >build-configure.log 2>&1; then
    cat build-configure.log >&2
    echo "Could not configure the build (see the lines above)." >&2
    exit 1
fi
if ! cmake --build build --target paddleball -j"$(nproc)"; then
    echo "Could not build the game (see the compiler's messages above)." >&2
    exit 1
fi
rm -f build-configure.log
exec scripts/start-game.sh ./build/paddleball "$@"
