#!/bin/bash
# One end-to-end test as ctest runs it: CMake puts this before the test
# binary and its arguments (the binary's emulator), so that each test has
# X and sound servers of its own (run-e2e.sh); listing the tests needs none.
#   run-e2e-entry.sh GAME_BINARY REPO_DIR E2E_TEST_BINARY [gtest arguments]
set -u
game=$1 repo=$2 tests=$3
shift 3
for a in "$@"; do
    [ "$a" = --gtest_list_tests ] && exec "$tests" "$@"
done
exec "$(dirname "$0")/run-e2e.sh" "$tests" "$game" "$repo" "$@"
