#!/bin/bash
# Exec to the title's first frame in each language against Polish: on the
# same character locale (C.UTF-8), the title with LANGUAGE=LL and with no
# LANGUAGE taken in turns, run by run, so that whatever else the machine
# does falls on both alike. Prints a row of the bench's table a language:
# the medians and their ratio.
#   bench/languages.sh BENCH_DIR GAME MEDIA_DIR [RUNS]
# run by tests/e2e/run-e2e.sh (its X server and null sink).
set -u
bench=$1 game=$2 media=$3 runs=${4:-11}
repo=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/paddleball-languages.XXXXXX)
trap 'rm -rf "$work"' EXIT
# The menu's settings in folders of the bench's own: automatic, the desktop's.
menu_env=(XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" XDG_DATA_HOME="$work/data")
median() { sort -n | awk '{a[NR]=$1} END {if (NR == 0) print "nan"; else print a[int((NR + 1) / 2)]}'; }
mapfile -t languages < <(grep -v '^#' "$repo/po/LINGUAS" | grep -vx pl)
for l in "${languages[@]}"; do
    : >"$work/$l.txt"
    : >"$work/$l-polish.txt"
    for i in $(seq "$runs"); do
        # The order swapped each run.
        for which in $([ $((i % 2)) = 0 ] && echo "polish $l" || echo "$l polish"); do
            if [ "$which" = polish ]; then
                env "${menu_env[@]}" LANG=C.UTF-8 "$bench/startup_probe" "$media" "$game" --menu |
                    awk '{print $1}' >>"$work/$l-polish.txt"
            else
                env "${menu_env[@]}" LANG=C.UTF-8 LANGUAGE="$l" "$bench/startup_probe" "$media" "$game" \
                    --menu | awk '{print $1}' >>"$work/$l.txt"
            fi
        done
    done
    mine=$(median <"$work/$l.txt") polish=$(median <"$work/$l-polish.txt")
    ratio=$(awk -v a="$mine" -v b="$polish" 'BEGIN { if (b + 0 == 0) print "?"; else printf "%.3f", a / b }')
    echo "| the title in $l on the same locale (\`LANG=C.UTF-8 LANGUAGE=$l\`), in turns with Polish, median of $runs each (ms) | $mine | $polish (\`LANG=C.UTF-8\`) | ${ratio} x | at most 1.05 x |"
done
