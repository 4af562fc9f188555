#!/bin/bash
# Builds the game as it was before its meeting by a code learnt IPv6 (the
# meeting's protocol 1), from this clone's history, so that the tests can
# have it meet the game of now. Prints the program's path; says in one
# line why not, and fails, when the history or the build is not there.
#   scripts/build-game-of-before.sh DIR
set -u
cd "$(dirname "$0")/.."
dir=$1
commit=c5cbd880c5533e898e9b5eb12e7279a43f6ee5da
if ! git cat-file -e "$commit^{commit}" 2>/dev/null; then
    echo "The game of before (commit ${commit:0:7}) is not in this clone's history, so it is not built." >&2
    exit 1
fi
if [ ! -x "$dir/build/paddleball" ] || [ "$(cat "$dir/commit" 2>/dev/null)" != "$commit" ]; then
    rm -rf "$dir"
    mkdir -p "$dir/src"
    git archive "$commit" | tar -x -C "$dir/src" || {
        echo "Could not take the game of before out of the history." >&2
        exit 1
    }
    { cmake -S "$dir/src" -B "$dir/build" -DCMAKE_BUILD_TYPE=Release &&
        cmake --build "$dir/build" --target paddleball -j"$(nproc)"; } >"$dir/build.log" 2>&1 || {
        cat "$dir/build.log" >&2
        echo "Could not build the game of before (see above)." >&2
        exit 1
    }
    echo "$commit" >"$dir/commit"
fi
echo "$(cd "$dir/build" && pwd)/paddleball"
