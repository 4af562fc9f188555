# What the benches of games in the test internet's homes share; sourced.
# True once FILE holds PATTERN, looked at every tenth of a second.
wait_for() { # FILE PATTERN TENTHS
    for _ in $(seq "$3"); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
    return 1
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }
# The games ended as a signal ends them, and waited for.
stop() { for p in "$@"; do kill -TERM "$p" 2>/dev/null; done; for p in "$@"; do wait "$p" 2>/dev/null; done; }
# The median of the numbers given (of the middle two, their mean), or ?.
med_of() { printf '%s\n' "$@" | sort -n | awk '{a[NR] = $1} END {if (NR) print (NR % 2 ? a[(NR + 1) / 2] : int((a[NR / 2] + a[NR / 2 + 1]) / 2)); else print "?"}'; }
# The first text of the boxes noted in a folder.
box_of() { cat "$1"/text.* 2>/dev/null | head -1; }
# A recording's bytes after its header, where the two sides' files differ.
after_header() {
    local name_len
    name_len=$(od -An -tu1 -j5 -N1 "$1" | tr -d ' ')
    tail -c +$((6 + name_len + 12 + 20 + 8 + 4 + 1)) "$1"
}
