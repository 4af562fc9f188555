#!/bin/bash
# Keeps the layout telling the architecture (docs/ARCHITECTURE.md):
#  - nothing under src/platform/ includes a header of the game: every quoted
#    include there is resolved as the compiler would (beside the file, then
#    the platform's own include folders) and must be a platform file;
#  - the spine (the files directly in src/, the entry aside) includes only
#    the spine and the platform, nothing of the ways to play above it;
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

while IFS= read -r file; do
    lines=$(wc -l <"$file")
    if [ "$lines" -gt $MAX_LINES ]; then
        complain "$file has $lines lines, over $MAX_LINES: split it where its parts meet."
    fi
done < <(find src -type f | sort)

if [ $status -eq 0 ]; then
    echo "The layout holds: the platform reaches nothing of the game, the spine nothing above it, no file over $MAX_LINES lines."
fi
exit $status
