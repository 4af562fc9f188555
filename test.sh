#!/bin/bash
# Installs what is missing, builds the game and its tests with warnings as
# errors under AddressSanitizer and UndefinedBehaviorSanitizer, builds the
# tests of what crosses threads (the clock, the translations, the broker)
# under ThreadSanitizer, and runs every test, then every fuzzer.
set -u
cd "$(dirname "$0")"
source scripts/packages.sh
scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" || exit 1

fail() {
    echo "$1" >&2
    exit 1
}

configure_and_build() { # build-dir, cmake options...
    local dir=$1
    shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DPADDLEBALL_WERROR=ON "$@" >"$dir.configure.log" 2>&1 ||
        { cat "$dir.configure.log" >&2; fail "Could not configure the build in $dir (see above)."; }
    rm -f "$dir.configure.log"
    cmake --build "$dir" -j"$(nproc)" || fail "Could not build the game and its tests in $dir (see the compiler's messages above)."
}

configure_and_build build-test -DPADDLEBALL_SANITIZE=ON
configure_and_build build-tsan -DPADDLEBALL_TSAN=ON
# The game of before, for the test of it meeting the game of now (skipped,
# with the line above saying why, where the history is not in this clone).
if before=$(scripts/build-game-of-before.sh build-before); then
    export E2E_GAME_OF_BEFORE=$before
fi

status=0
jobs=$(nproc)
# The unit tests as many at a time as there are cores; then the end-to-end
# tests, one entry each on X and sound servers of its own, as many side by
# side (they mostly wait for matches played in real time, which busy unit
# tests beside them would slow; one that runs many games holds several).
(cd build-test && ctest --output-on-failure -j"$jobs" -LE e2e) || status=1
(cd build-test && ctest --output-on-failure -j"$jobs" -L e2e) || status=1
(cd build-tsan && ctest --output-on-failure -L tsan) || status=1
echo "Fuzzing every reader of outside input for ${FUZZ_SECONDS:-60} s in all, then the media corpus under valgrind:"
tests/fuzz/run-fuzz.sh "${FUZZ_SECONDS:-60}" || status=1
if [ $status -ne 0 ]; then
    fail "Some tests failed (see the output above)."
fi
echo "All tests passed."
