#!/usr/bin/env bash
# Runs a command in a lane of its own, so that the tests run side by side: a private X server, a
# copy of the ready Wine prefix and a persistent wineserver for that copy.
#   bash scripts/lane.sh NAME COMMAND [ARGS...]
# The lane is the folder build/lanes/NAME, which holds the prefix copy (wineprefix/) while the
# command runs; the lane is made afresh at the start and removed at the end. The copy is of the
# tests' prefix, or under a prefix setting (VELQUIN_SETTING, see scripts/wine-env.sh) of that
# setting's tests' prefix: never of the run command's.
set -euo pipefail
name=$1
shift
export VELQUIN_FOR=tests
# shellcheck source=scripts/session.sh
. "$(dirname "${BASH_SOURCE[0]}")/session.sh"
velquin_enter_lane "$name"
velquin_start_session
"$@"
