#!/usr/bin/env bash
# Installs what is missing, builds, and starts the clock from its run folder. With no
# display it runs the clock on a private X server for a few seconds and saves a screenshot.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VELQUIN_BUILD:-$here/build}
bash "$here/scripts/setup.sh"
bash "$here/scripts/build.sh"
cd "$build/run"
# shellcheck source=scripts/wine-env.sh
. "$here/scripts/wine-env.sh"

if [ -n "${DISPLAY:-}" ]; then
  exec wine VELQUIN.exe
fi

# shellcheck source=scripts/session.sh
. "$here/scripts/session.sh"
velquin_start_session
wine VELQUIN.exe 2>"$build/run/clock.log" &
clock=$!
sleep 6
shot="$build/run/screenshot.png"
import -window root -crop 320x240+352+264 "$shot"
# Closed the way a user closes it, so the position is stored as usual.
wine "$build/tests/probe/velquin_probe.exe" close >/dev/null 2>&1 || true
wait "$clock" || true
echo "screenshot: $shot"
