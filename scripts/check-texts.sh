#!/bin/bash
# Every text a player can read is marked for translation: xgettext reads
# every string literal under src/, and each that has letters and is not
# marked (tr() or TR_NOOP()) must be on po/not-texts.txt, the reviewed list
# of literals that are not texts (file names, settings keys, options,
# protocol words). An entry there that no longer stands unmarked in the
# code is stale and fails too, so the list stays true.
set -u
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mapfile -t sources < <(git ls-files 'src/*.cpp' 'src/*.h' 2>/dev/null || find src -name '*.cpp' -o -name '*.h')
extract() {
    LC_ALL=C.UTF-8 xgettext --language=C++ --from-code=UTF-8 --no-wrap --sort-by-file "$@" \
        -o - "${sources[@]}" 2>>"$work/xgettext.log"
}
# One line an occurrence: the msgid as the .po file writes it, a tab, the
# file and line it stands on (a text marked in one place and not in another
# is caught where it is not).
flatten() {
    awk '
        /^#: / { sub(/^#: /, ""); where = where (where ? " " : "") $0; next }
        /^msgid / { sub(/^msgid "/, ""); sub(/"$/, ""); id = $0; inid = 1; next }
        /^msgid_plural / { inid = 0; next }
        /^msgstr/ {
            if (id != "") { n = split(where, refs, " "); for (i = 1; i <= n; i++) print id "\t" refs[i] }
            id = ""; where = ""; inid = 0; next
        }
        /^"/ && inid { sub(/^"/, ""); sub(/"$/, ""); id = id $0; next }
    '
}
if ! extract -a | flatten | sort -u >"$work/all" ||
   ! extract --keyword=tr --keyword=TR_NOOP | flatten | sort -u >"$work/marked"; then
    echo "xgettext could not read the sources." >&2
    exit 1
fi
# Literals with letters in them (two in a row, or any byte of UTF-8).
awk -F'\t' 'NR == FNR { marked[$0] = 1; next }
    !($0 in marked) && ($1 ~ /[A-Za-z][A-Za-z]/ || $1 ~ /[\200-\377]/)' \
    "$work/marked" "$work/all" >"$work/unmarked"
grep -v '^//' po/not-texts.txt | grep -v '^$' | sort -u >"$work/allowed"
status=0
while IFS=$'\t' read -r id where; do
    if ! grep -qxF -- "$id" "$work/allowed"; then
        echo "unmarked text \"$id\" ($where): tr() it, or add it to po/not-texts.txt if no player reads it"
        status=1
    fi
done <"$work/unmarked"
cut -f1 "$work/unmarked" | sort -u >"$work/unmarked-ids"
while IFS= read -r id; do
    if ! grep -qxF -- "$id" "$work/unmarked-ids"; then
        echo "po/not-texts.txt: \"$id\" no longer stands unmarked in src/: take it off the list"
        status=1
    fi
done <"$work/allowed"
if [ "$status" = 0 ]; then
    echo "Every text under src/ is marked for translation ($(wc -l <"$work/allowed") literals reviewed as not texts)."
fi
exit "$status"
