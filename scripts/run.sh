#!/usr/bin/env bash
# Installs what is missing, builds the program and its run folder (nothing else), and starts the
# clock from the run folder in the run command's own Wine prefix. With a display it opens there
# and runs until closed. Without one it runs on a private X server until its window is drawn,
# saves a screenshot of that window and closes the clock as a user does; it fails when no clock
# window is shown.
set -euo pipefail
# shellcheck source=scripts/prelude.sh
. "$(dirname "${BASH_SOURCE[0]}")/prelude.sh"
velquin_prepare run run_folder
cd "$build/run"

if [ -n "${DISPLAY:-}" ]; then
  # shellcheck source=scripts/wine-env.sh
  . "$here/scripts/wine-env.sh"
  exec wine VELQUIN.exe
fi

velquin_begin
wine VELQUIN.exe 2>"$build/run/clock.log" &
clock=$!
shot="$build/run/screenshot.png"
rm -f "$shot"
if ! velquin_shoot_clock "$shot"; then
  echo "run: no screenshot; the clock's messages are in $build/run/clock.log" >&2
  kill "$clock" 2>/dev/null || true
  exit 1
fi
velquin_close_clock "$clock" || exit 1
echo "screenshot: $shot"
