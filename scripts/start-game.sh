#!/bin/bash
# Starts a built game from the repository's folder, where its pictures and
# sounds are: on its title, as the desktop's menu entry does, when no
# options are given (the game itself without any is the bare two-person
# match); else with the options given.
#
#   scripts/start-game.sh GAME [OPTION...]
set -u
game=$1
shift
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then
    echo "There is no X display to open the game window on (DISPLAY is not set)." >&2
    exit 1
fi
[ $# -eq 0 ] && set -- --menu
exec "$game" "$@"
