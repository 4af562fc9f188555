#!/bin/bash
# Extracts every text marked for translation under src/ (tr() and
# TR_NOOP()) into po/paddleball.pot, and brings every catalogue in po/ up
# to date with it; with a file named, only writes the template there.
set -u
cd "$(dirname "$0")/.."
out=${1:-po/paddleball.pot}
mapfile -t sources < <(git ls-files 'src/*.cpp' 'src/*.h' 2>/dev/null | sort)
if [ ${#sources[@]} -eq 0 ]; then
    mapfile -t sources < <(find src -name '*.cpp' -o -name '*.h' | sort)
fi
# xgettext warns of every non-ASCII text; Polish is this game's source
# language, so those warnings are kept out of sight, any other shown.
if ! LC_ALL=C.UTF-8 xgettext --language=C++ --from-code=UTF-8 --keyword= --keyword=tr \
    --keyword=TR_NOOP --package-name=paddleball --package-version=1.0.0 \
    --msgid-bugs-address=paddleball@users.noreply.github.com \
    --copyright-holder="paddleball developers" --sort-by-file -o "$out" "${sources[@]}" \
    2>"$out.log"; then
    cat "$out.log" >&2
    rm -f "$out.log"
    echo "xgettext could not extract the texts." >&2
    exit 1
fi
grep -v -e 'non-ASCII' -e 'This will cause problems' -e 'different from yours' \
    -e 'Consider using a pure ASCII' -e '^ \{20,\}' "$out.log" >&2
rm -f "$out.log"
# Written in its place: every catalogue follows it (a text changed in the
# code comes out fuzzy or untranslated, which the check refuses until it
# is translated again).
if [ $# -eq 0 ]; then
    for po in po/*.po; do
        LC_ALL=C.UTF-8 msgmerge --quiet --update --backup=none --no-fuzzy-matching "$po" "$out" ||
            { echo "msgmerge could not bring $po up to date." >&2; exit 1; }
    done
fi
