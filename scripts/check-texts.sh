#!/bin/bash
# Every text a player can read is marked for translation: xgettext reads
# every string literal under src/, and each that has letters and is not
# marked (tr(), trc(), TR_NOOP() or TRC_NOOP()) must be on po/not-texts.txt, the reviewed list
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
        /^msgid_plural / { sub(/^msgid_plural "/, ""); sub(/"$/, ""); plural = $0; inid = 2; next }
        /^msgstr/ {
            if (id != "") {
                n = split(where, refs, " ")
                for (i = 1; i <= n; i++) {
                    print id "\t" refs[i]
                    if (plural != "") print plural "\t*" # on the line of its singular
                }
            }
            id = ""; plural = ""; where = ""; inid = 0; next
        }
        /^"/ && inid == 1 { sub(/^"/, ""); sub(/"$/, ""); id = id $0; next }
        /^"/ && inid == 2 { sub(/^"/, ""); sub(/"$/, ""); plural = plural $0; next }
    '
}
if ! extract -a | flatten | sort -u >"$work/all" ||
   ! { extract --keyword=tr --keyword=TR_NOOP --keyword=TRC_NOOP:1c,2 --keyword=trc:1c,2 --keyword=trn:1,2 &&
       extract --keyword=trn:3; } | flatten | sort -u >"$work/marked"; then
    echo "xgettext could not read the sources." >&2
    exit 1
fi
# Literals with letters in them (two in a row, or any byte of UTF-8).
awk -F'\t' 'NR == FNR { marked[$0] = 1; if ($2 == "*") anywhere[$1] = 1; next }
    !($0 in marked) && !($1 in anywhere) && ($1 ~ /[A-Za-z][A-Za-z]/ || $1 ~ /[\200-\377]/)' \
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
# Whole sentences: a marked text is never a piece the code joins to a
# value or to another text (a translator cannot reorder pieces); a value
# goes in as a printf conversion. So no marked text begins or ends with a
# space or with a word that joins it to what would follow, and no marked
# text stands beside a + in the code.
joining='i|a|albo|lub|oraz|ani|czy|z|ze|w|we|na|do|od|po|przez|dla|o|u|niż|port|ticku'
cut -f1 "$work/marked" | sort -u | while IFS= read -r id; do
    [ -n "$id" ] || continue
    case "$id" in
    " "* | *" " | *" \n" | "\n "*)
        echo "a piece of a sentence: \"$id\" begins or ends with a space: make it one text with %s, %d in it"
        ;;
    *)
        if printf '%s\n' "$id" | grep -qE "(^| )($joining)$|, nie$" ||
            printf '%s\n' "$id" | grep -qE "^(i|oraz|ani|albo|lub) "; then
            echo "a piece of a sentence: \"$id\" begins or ends with a joining word: make it one text with %s, %d in it"
        fi
        ;;
    esac
done >"$work/pieces"
if [ -s "$work/pieces" ]; then
    cat "$work/pieces"
    status=1
fi
# A marked text joined with + in the code (across lines too): a tr() call
# (its literals and brackets) before a +, or a + before one.
joined_pattern='\btr[cn]?\((?:[^()"]|"(?:[^"\\]|\\.)*"|\([^()]*\))*\)\)?\s*\+(?![+=])|(?<![+])\+\s*(?:std::string\()?\btr[cn]?\('
for f in "${sources[@]}"; do
    grep -Pzo "$joined_pattern" "$f" |
        tr '\0' '\n' | grep -v '^$' | sed "s|^|$f: a marked text joined with +: |" | head -5
done >"$work/joined"
if [ -s "$work/joined" ]; then
    cat "$work/joined"
    echo "Put the values in the text as printf conversions (fill(tr(\"... %s ...\"), value)) instead."
    status=1
fi
if [ "$status" = 0 ]; then
    echo "Every text under src/ is marked for translation ($(wc -l <"$work/allowed") literals reviewed as not texts), each a whole sentence."
fi
exit "$status"
