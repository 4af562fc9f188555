#!/bin/bash
# The catalogues against the code: po/paddleball.pot is what xgettext reads
# from src/ today (scripts/update-pot.sh writes it), and so is po/pl.po,
# the Polish texts with their counts' three forms; every catalogue in po/
# has every text of it, none untranslated or fuzzy, and msgfmt --check
# takes each (format strings that match their texts, a sound header).
# Then every text a player reads is marked (scripts/check-texts.sh).
set -u
cd "$(dirname "$0")/.."
export LC_ALL=C.UTF-8
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
scripts/update-pot.sh "$work/paddleball.pot" || exit 1
# The date of extraction and the lines the texts stand on aside (code moves
# without its texts changing), the checked-in template is today's.
template() { grep -v -e '^"POT-Creation-Date:' -e '^#: ' "$1"; }
if ! diff <(template po/paddleball.pot) <(template "$work/paddleball.pot") >"$work/pot.diff"; then
    head -40 "$work/pot.diff"
    echo "po/paddleball.pot is not what the code says: run scripts/update-pot.sh, then msgmerge the catalogues."
    status=1
fi
if ! diff <(template po/pl.po) <(template "$work/pl.po") >"$work/pl.diff"; then
    head -40 "$work/pl.diff"
    echo "po/pl.po is not what the code says: run scripts/update-pot.sh."
    status=1
fi
# po/LINGUAS, which the build and msgfmt read, names every catalogue.
if ! diff <(grep -v '^#' po/LINGUAS) <(ls po/*.po | sed 's|po/||; s|\.po$||' | sort) >/dev/null; then
    echo "po/LINGUAS does not name the catalogues po/*.po, one a line."
    status=1
fi
for po in po/*.po; do
    if ! msgcmp "$po" po/paddleball.pot; then
        echo "$po lacks texts of po/paddleball.pot (msgmerge --update $po po/paddleball.pot, then translate)."
        status=1
    fi
    if ! stats=$(msgfmt --check --statistics -o /dev/null "$po" 2>&1); then
        echo "$stats"
        echo "msgfmt --check refuses $po."
        status=1
        continue
    fi
    echo "$po: $stats"
    case "$stats" in
    *untranslated* | *fuzzy*)
        echo "$po has untranslated or fuzzy texts."
        status=1
        ;;
    esac
done
# Debian's checker of catalogues: a header as gettext's tools want it (a
# translator with an address, no template's placeholders), and whatever
# else it knows of. Its warnings and errors fail the check.
if command -v i18nspector >/dev/null; then
    i18nspector po/*.po po/paddleball.pot >"$work/i18nspector.txt" 2>&1
    if grep -q -E '^[EW]: ' "$work/i18nspector.txt"; then
        grep -E '^[EW]: ' "$work/i18nspector.txt"
        echo "i18nspector finds fault with the catalogues (above)."
        status=1
    fi
else
    echo "i18nspector is not installed: the catalogues' headers are not checked."
    status=1
fi
scripts/check-texts.sh || status=1
exit "$status"
