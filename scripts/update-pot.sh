#!/bin/bash
# Extracts every text marked for translation under src/ (tr(), trc(),
# trn(), TR_NOOP() and TRC_NOOP()), with the comments for translators above them
# (TRANSLATORS:), into po/paddleball.pot, and brings every catalogue in po/ up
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
header=(--package-name=paddleball --package-version=1.0.0
    --msgid-bugs-address=paddleball@users.noreply.github.com --copyright-holder="paddleball developers")
if ! LC_ALL=C.UTF-8 xgettext --language=C++ --from-code=UTF-8 --keyword= --keyword=tr \
    --keyword=TR_NOOP --keyword=TRC_NOOP:1c,2 --keyword=trc:1c,2 --keyword=trn:1,2 --add-comments=TRANSLATORS: \
    "${header[@]}" --sort-by-file -o "$out" "${sources[@]}" 2>"$out.log"; then
    cat "$out.log" >&2
    rm -f "$out.log"
    echo "xgettext could not extract the texts." >&2
    exit 1
fi
grep -v -e 'non-ASCII' -e 'This will cause problems' -e 'different from yours' \
    -e 'Consider using a pure ASCII' -e '^ \{20,\}' "$out.log" >&2
rm -f "$out.log"
# The desktop's menu entry and the software centres' metainfo, written in
# English as those files are, join the same template: their translations
# are merged into them by msgfmt --desktop and --xml when the game is built.
if ! LC_ALL=C.UTF-8 xgettext --join-existing --language=Desktop --add-comments=TRANSLATORS: \
    "${header[@]}" -o "$out" packaging/paddleball.desktop.in ||
    ! LC_ALL=C.UTF-8 xgettext --join-existing --add-comments=TRANSLATORS: "${header[@]}" \
        -o "$out" packaging/paddleball.metainfo.xml; then
    echo "xgettext could not extract the menu entry's and the metainfo's texts." >&2
    exit 1
fi
# The template's first comments say whose it is, not xgettext's
# placeholders (i18nspector reads them).
sed -i -e 's/^# SOME DESCRIPTIVE TITLE\.$/# The texts of paddleball, for its translators./' \
    -e 's/^# Copyright (C) YEAR /# Copyright (C) 2027 /' "$out"
# Polish, the texts' own language, has a catalogue of its own for its
# counts' three forms: every text as it stands, and each count's third
# form as the code gives it (trn()'s third argument), written beside the
# template from the code alone; but for the menu entry's and the
# metainfo's English, whose Polish is kept from po/pl.po as a translator
# wrote it.
polish=$(dirname "$out")/pl.po
third=$(mktemp)
kept=$(mktemp)
trap 'rm -f "$third" "$kept"' EXIT
if [ -f po/pl.po ]; then
    LC_ALL=C.UTF-8 msggrep --no-wrap --location='packaging/*' po/pl.po 2>/dev/null |
        awk '/^msgid / { id = $0; sub(/^msgid /, "", id) }
             /^msgstr / { s = $0; sub(/^msgstr /, "", s); if (id != "\"\"") print id "\t" s }' >"$kept"
fi
LC_ALL=C.UTF-8 xgettext --language=C++ --from-code=UTF-8 --keyword= --keyword=trn:1,3 \
    --no-wrap -o - "${sources[@]}" 2>/dev/null |
    awk '/^msgid / { one = $0; sub(/^msgid /, "", one) }
         /^msgid_plural / { many = $0; sub(/^msgid_plural /, "", many); print one "\t" many }' >"$third"
LC_ALL=C.UTF-8 msgen --no-wrap "$out" 2>/dev/null | awk -F'\t' -v third="$third" -v kept="$kept" '
    BEGIN {
        while ((getline line < third) > 0) { split(line, f, "\t"); many[f[1]] = f[2] }
        while ((getline line < kept) > 0) { split(line, f, "\t"); polish[f[1]] = f[2] }
    }
    /^#: packaging\// { packaging = 1 }
    /^msgstr / && packaging && (id in polish) { print "msgstr " polish[id]; packaging = 0; next }
    /^msgstr/ { packaging = 0 }
    /^"Language: / { print "\"Language: pl\\n\""; next }
    /^"Content-Type: / { print "\"Content-Type: text/plain; charset=UTF-8\\n\""; next }
    /^"Plural-Forms: / {
        print "\"Plural-Forms: nplurals=3; plural=(n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);\\n\""
        next
    }
    /^"PO-Revision-Date: / { print "\"PO-Revision-Date: 2027-01-02 00:00+0000\\n\""; next }
    /^"Last-Translator: / { print "\"Last-Translator: paddleball developers <paddleball@users.noreply.github.com>\\n\""; next }
    /^# The texts of paddleball, for its translators\.$/ { print "# The Polish texts of paddleball: the code'"'"'s own, with each count'"'"'s three forms."; next }
    /^# FIRST AUTHOR / { next }
    /^"Language-Team: / { print "\"Language-Team: Polish\\n\""; next }
    /^#, fuzzy/ { next }
    /^msgid / { id = $0; sub(/^msgid /, "", id) }
    /^msgstr\[1\] / { print; print "msgstr[2] " many[id]; next }
    { print }
' >"$polish.new" && mv "$polish.new" "$polish" ||
    { rm -f "$polish.new"; echo "msgen could not write the Polish catalogue." >&2; exit 1; }
# Written in its place: every other catalogue follows it (a text changed
# in the code comes out fuzzy or untranslated, which the check refuses
# until it is translated again).
if [ $# -eq 0 ]; then
    for po in po/*.po; do
        [ "$po" = po/pl.po ] && continue
        LC_ALL=C.UTF-8 msgmerge --quiet --update --backup=none --no-fuzzy-matching "$po" "$out" ||
            { echo "msgmerge could not bring $po up to date." >&2; exit 1; }
    done
fi
