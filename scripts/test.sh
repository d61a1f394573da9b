#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the unit tests through Wine
# and the tests on the real program, each in a lane of its own (scripts/lane.sh) with its own X
# server and a copy of the tests' prefix. Ends with ctest's summary; extra arguments go to ctest.
# The tests mostly wait for the clock, so more of them run at once than there are cores:
# VELQUIN_TEST_JOBS says how many (default three a core).
set -euo pipefail
# shellcheck source=scripts/prelude.sh
. "$(dirname "${BASH_SOURCE[0]}")/prelude.sh"
velquin_prepare tests
ctest --test-dir "$build" --output-on-failure --timeout 600 -j "${VELQUIN_TEST_JOBS:-$((3 * $(nproc)))}" "$@"
