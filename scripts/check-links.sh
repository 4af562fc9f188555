#!/bin/bash
# Every link between the project's pages leads somewhere: each relative
# link of the README and of docs/ names a file that is there, and a link
# to a heading (page.md#heading) names a heading the page has, by the
# anchor GitHub makes of it (lower case, spaces as dashes, other signs
# dropped).
set -u
cd "$(dirname "$0")/.."
status=0
anchors_of() {
    grep -E '^#{1,6} ' "$1" | sed -E 's/^#+ +//' | tr 'A-Z' 'a-z' |
        sed -E 's/[^a-z0-9 _-]//g; s/ /-/g'
}
for page in README.md docs/*.md; do
    dir=$(dirname "$page")
    while IFS= read -r link; do
        target=${link%%#*}
        anchor=
        [ "$target" != "$link" ] && anchor=${link#*#}
        case "$target" in
        http://* | https://* | mailto:*) continue ;;
        esac
        file=$page
        [ -n "$target" ] && file=$dir/$target
        if [ ! -e "$file" ]; then
            echo "$page: the link to $link leads to no file ($file)"
            status=1
        elif [ -n "$anchor" ] && ! anchors_of "$file" | grep -qxF -- "$anchor"; then
            echo "$page: the link to $link names no heading of $file"
            status=1
        fi
    done < <(grep -oE '\]\([^) ]+\)' "$page" | sed -E 's/^\]\(//; s/\)$//')
done
[ $status -eq 0 ] && echo "Every link of the README and docs/ leads to its page and heading."
exit $status
