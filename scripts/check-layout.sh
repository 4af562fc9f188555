#!/bin/bash
# Keeps the layout telling the architecture (docs/ARCHITECTURE.md):
#  - nothing under src/platform/ includes a header of the game: every quoted
#    include there is resolved as the compiler would (beside the file, then
#    the platform's own include folders) and must be a platform file;
#  - the spine (the files directly in src/, the entry aside) includes only
#    the spine and the platform, nothing of the ways to play above it;
#  - the folders above the spine include each other only down one order
#    (ROOMS below, top first), so that no two of them, and no longer ring
#    of them, include each other round;
#  - no file under src/ passes 600 lines.
#   check-layout.sh [REPO]   (default: the repository this script is in)
set -u
repo=$(cd "${1:-$(dirname "$0")/..}" && pwd)
cd "$repo" || exit 1
MAX_LINES=600
status=0

complain() {
    echo "$1" >&2
    status=1
}

platform_dirs=(src/platform src/platform/x11 src/platform/sound src/platform/network src/platform/files src/platform/text)

# resolve FILE NAME DIR...: the path the compiler takes for `#include "NAME"`
# in FILE, looking beside FILE first and then in each DIR; empty if none.
resolve() {
    local file=$1 name=$2 dir
    shift 2
    for dir in "$(dirname "$file")" "$@"; do
        if [ -f "$dir/$name" ]; then
            realpath --relative-to="$repo" "$dir/$name"
            return
        fi
    done
}

quoted_includes() { # FILE -> one name a line
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$1"
}

while IFS= read -r file; do
    while IFS= read -r name; do
        found=$(resolve "$file" "$name" "${platform_dirs[@]}")
        if [ -z "$found" ]; then
            owner=$(find src -name "$(basename "$name")" -not -path 'src/platform/*' | head -n 1)
            [ -n "$owner" ] && owner=" ($owner is the game's)"
            complain "$file includes \"$name\", which is not the platform's$owner: hand the platform plain data or a callback instead."
        elif [[ $found != src/platform/* ]]; then
            complain "$file includes \"$name\", which is the game's ($found): the platform layer knows nothing of the game above it."
        fi
    done < <(quoted_includes "$file")
done < <(find src/platform -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.inc' \) | sort)

# The spine: its own files and the platform's, found as the game's target
# finds them.
spine_dirs=(src "${platform_dirs[@]}")
while IFS= read -r file; do
    [ "$file" = src/main01.cpp ] && continue
    while IFS= read -r name; do
        found=$(resolve "$file" "$name" "${spine_dirs[@]}")
        if [ -z "$found" ]; then
            complain "$file includes \"$name\", which is neither the spine's nor the platform's: the spine includes nothing of the ways to play."
        fi
    done < <(quoted_includes "$file")
done < <(find src -maxdepth 1 -type f \( -name '*.cpp' -o -name '*.h' \) | sort)

# The rooms above the spine, top first: a file may include its own room's
# headers and those of any room below its own, never one above.
ROOMS=(menu quick net watch online play net_shared replay computer look)
room_rank() { # ROOM -> its place in ROOMS, or nothing
    local i
    for i in "${!ROOMS[@]}"; do
        [ "${ROOMS[$i]}" = "$1" ] && { echo "$i"; return; }
    done
}
# Where each header of the rooms lives (the game's include folders are
# flat, so a name finds its one room).
declare -A header_room=()
for room in "${ROOMS[@]}"; do
    [ -d "src/$room" ] || complain "The rooms' order names src/$room, which is not there: keep ROOMS in scripts/check-layout.sh true."
    while IFS= read -r header; do
        header_room[$(basename "$header")]=$room
    done < <(find "src/$room" -type f \( -name '*.h' -o -name '*.inc' \))
done
for dir in src/*/; do
    room=$(basename "$dir")
    [ "$room" = platform ] && continue
    [ -n "$(room_rank "$room")" ] || complain "src/$room is not among the rooms' order in scripts/check-layout.sh: give it its place there and in docs/ARCHITECTURE.md."
done
for room in "${ROOMS[@]}"; do
    rank=$(room_rank "$room")
    while IFS= read -r file; do
        while IFS= read -r name; do
            other=${header_room[$(basename "$name")]:-}
            [ -n "$other" ] && [ "$other" != "$room" ] || continue
            if [ "$(room_rank "$other")" -lt "$rank" ]; then
                complain "$file includes \"$name\" of src/$other, a room above src/$room (the order, top first: ${ROOMS[*]}): give what both need a home beneath them."
            fi
        done < <(quoted_includes "$file")
    done < <(find "src/$room" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.inc' \) | sort)
done

while IFS= read -r file; do
    lines=$(wc -l <"$file")
    if [ "$lines" -gt $MAX_LINES ]; then
        complain "$file has $lines lines, over $MAX_LINES: split it where its parts meet."
    fi
done < <(find src -type f | sort)

if [ $status -eq 0 ]; then
    echo "The layout holds: the platform reaches nothing of the game, the spine nothing above it, the rooms include only down their order, no file over $MAX_LINES lines."
fi
exit $status
