#!/bin/bash
# Applies each regression listed in mutants.txt to a scratch copy of the
# working tree, builds it, runs the tests that can catch it, and prints one
# line a row: killed by which test, or survived. Takes minutes.
#   tests/mutants/run-mutants.sh [ID...]     (default: every row)
set -u
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
work=${MUTANTS_WORK:-/tmp/paddleball-mutants}
table=$here/mutants.txt

fail() {
    echo "$1" >&2
    exit 1
}
command -v perl >/dev/null || fail "The mutation run needs perl to edit the scratch copy."

# The tree as it stands, tracked files only, built once; each row is then an
# incremental build.
rm -rf "$work/tree"
mkdir -p "$work/tree"
(cd "$repo" && git ls-files -z | xargs -0 cp --parents -t "$work/tree") ||
    fail "Could not copy the tree to $work/tree."
tree=$work/tree build=$work/build
cmake -S "$tree" -B "$build" -DCMAKE_BUILD_TYPE=Debug >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log" >&2; fail "Could not configure the scratch build."; }
cmake --build "$build" -j"$(nproc)" >"$work/build.log" 2>&1 ||
    { tail -20 "$work/build.log" >&2; fail "The unchanged tree does not build; fix that first."; }

# FROM and TO with "\n" for line breaks; the text must stand there once.
replace_once() { # file from to
    FROM=$2 TO=$3 perl -0777 -ne 'BEGIN { ($f = $ENV{FROM}) =~ s/\\n/\n/g }
        $n = () = /\Q$f\E/g; exit($n == 1 ? 0 : 3)' "$1" || return 1
    FROM=$2 TO=$3 perl -0777 -i -pe 'BEGIN { ($f = $ENV{FROM}) =~ s/\\n/\n/g;
        ($t = $ENV{TO}) =~ s/\\n/\n/g } s/\Q$f\E/$t/' "$1"
}

# The first failing test of a gtest run, from its output.
first_failure() {
    grep -m1 -E '^\[  FAILED  \] [A-Za-z]' | sed -E 's/^\[  FAILED  \] ([^ ]+).*/\1/'
}

run_suite() { # suite -> prints the killing test, or nothing
    case $1 in
    unit)
        local out
        for t in unit_tests library_calls_test pulse_client_test translation_test; do
            timeout 600 "$build/tests/$t" >"$work/unit.log" 2>&1
            local status=$?
            out=$(first_failure <"$work/unit.log")
            # A test that hangs (a timeout, or its own alarm) or crashes.
            [ $status -ge 124 ] && [ -z "$out" ] && out="$t ended by a hang or a crash (status $status)"
            [ -n "$out" ] && { echo "$out"; return; }
        done
        ;;
    layout)
        "$tree/scripts/check-layout.sh" "$tree" >"$work/layout.log" 2>&1 ||
            echo "scripts/check-layout.sh: $(head -n 1 "$work/layout.log")"
        ;;
    texts)
        "$tree/scripts/check-texts.sh" >"$work/texts.log" 2>&1 ||
            echo "scripts/check-texts.sh: $(head -n 1 "$work/texts.log")"
        ;;
    package)
        "$tree/tests/packaging/package-test.sh" "$tree" "$work/package-build" >"$work/package.log" 2>&1 ||
            echo "tests/packaging/package-test.sh: $(grep -m1 '^package test:' "$work/package.log")"
        ;;
    tsan:*)
        # tsan:TEST_BINARY:GTEST_FILTER, in a build under ThreadSanitizer of
        # the scratch tree, made the first time a row asks for it.
        local row=${1#tsan:}
        local bin=${row%%:*} filter=${row#*:} tsan=$work/build-tsan
        if [ ! -f "$tsan/CMakeCache.txt" ]; then
            cmake -S "$tree" -B "$tsan" -DCMAKE_BUILD_TYPE=Debug -DPADDLEBALL_TSAN=ON \
                >"$work/tsan-configure.log" 2>&1 || { echo "the ThreadSanitizer build could not be configured"; return; }
        fi
        cmake --build "$tsan" -j"$(nproc)" --target "$bin" >"$work/tsan-build.log" 2>&1 ||
            { echo "killed by the compiler (ThreadSanitizer build)"; return; }
        timeout 600 "$tsan/tests/$bin" --gtest_filter="$filter" >"$work/tsan.log" 2>&1
        first_failure <"$work/tsan.log"
        ;;
    e2e:*)
        "$repo/tests/e2e/run-e2e.sh" "$build/tests/e2e/e2e_tests" "$build/paddleball" "$tree" \
            --gtest_filter="${1#e2e:}" >"$work/e2e.log" 2>&1
        local out
        out=$(first_failure <"$work/e2e.log")
        # A run that ended before gtest's summary (the test binary died,
        # an X error among them) caught it too.
        [ -z "$out" ] && ! grep -q '^\[  PASSED  \]' "$work/e2e.log" &&
            out="the e2e run ended early: $(grep -m1 -E 'Error|error' "$work/e2e.log")"
        echo "$out"
        ;;
    esac
}

wanted=" $* "
killed=0 survived=0
try_row() {
    [ -n "$id" ] || return
    if [ "$wanted" != "  " ] && [[ "$wanted" != *" $id "* ]]; then
        return
    fi
    cp "$tree/$file" "$work/original"
    local ok=1 i
    for i in "${!froms[@]}"; do
        replace_once "$tree/$file" "${froms[$i]}" "${tos[$i]}" || ok=0
    done
    # The loop reads the table on standard input: what a row runs reads
    # /dev/null instead (ffmpeg, run by a test, would eat the next rows).
    local verdict
    if [ $ok -eq 0 ]; then
        verdict="NOT APPLIED: the text to replace is not in $file exactly once"
    elif ! cmake --build "$build" -j"$(nproc)" >"$work/build.log" 2>&1 </dev/null; then
        verdict="killed by the compiler"
        killed=$((killed + 1))
    else
        local by
        by=$(run_suite "$suite" </dev/null)
        if [ -n "$by" ]; then
            verdict="killed by $by"
            killed=$((killed + 1))
        else
            verdict="SURVIVED ($suite)"
            survived=$((survived + 1))
        fi
    fi
    cp "$work/original" "$tree/$file"
    printf '%-32s %s   [%s]\n' "$id" "$verdict" "$rule"
}

id= file= suite= rule=
froms=() tos=()
while IFS= read -r line || [ -n "$line" ]; do
    case $line in
    '#'*) continue ;;
    '') try_row; id= file= suite= rule= froms=() tos=() ;;
    id:*) id=${line#id: } ;;
    file:*) file=${line#file: } ;;
    from:*) froms+=("${line#from: }") ;;
    to:*) tos+=("${line#to:}") && tos[-1]=${tos[-1]# } ;;
    suite:*) suite=${line#suite: } ;;
    rule:*) rule=${line#rule: } ;;
    esac
done <"$table"
try_row
# The scratch builds are left as the unchanged tree.
cmake --build "$build" -j"$(nproc)" >/dev/null 2>&1
[ -f "$work/build-tsan/CMakeCache.txt" ] && cmake --build "$work/build-tsan" -j"$(nproc)" >/dev/null 2>&1
echo "$killed killed, $survived survived"
