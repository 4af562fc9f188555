#!/bin/bash
# Installs what is missing, builds the game and starts it; its options
# (./play.sh --help) go to the game.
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
if [ -z "${DISPLAY:-}" ]; then
    echo "There is no X display to open the game window on (DISPLAY is not set)." >&2
    exit 1
fi
# The game reads its pictures and sounds from the folder it starts in.
exec ./build/paddleball "$@"
