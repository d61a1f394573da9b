#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (unit tests through Wine and the
# tests on the real program) under a private X server. Ends with ctest's summary.
# The tests on the real program run in lanes of their own (scripts/lane.sh), mostly waiting
# for the clock, so more of them run at once than there are cores: VELQUIN_TEST_JOBS says how
# many (default three a core).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VELQUIN_BUILD:-$here/build}
bash "$here/scripts/setup.sh"
bash "$here/scripts/build.sh"
# shellcheck source=scripts/session.sh
. "$here/scripts/session.sh"
velquin_start_session
ctest --test-dir "$build" --output-on-failure --timeout 600 -j "${VELQUIN_TEST_JOBS:-$((3 * $(nproc)))}" "$@"
