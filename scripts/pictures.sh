#!/usr/bin/env bash
# Remakes the pictures of the clock kept in docs/: the real program from the run folder, started
# once with the digital face and once with the analog one, each window shot as the run command
# shoots it. In a lane of its own, so the run command's settings stay as they are.
#   bash scripts/pictures.sh
set -euo pipefail
# shellcheck source=scripts/prelude.sh
. "$(dirname "${BASH_SOURCE[0]}")/prelude.sh"
velquin_prepare tests run_folder
velquin_begin pictures
cd "$build/run"
for face in digital:0 analog:1; do
  wine reg add 'HKCU\Software\LumerinStudio\Velquin\Option' /v ClockType /t REG_DWORD /d "${face#*:}" /f >/dev/null 2>&1
  wine VELQUIN.exe 2>/dev/null &
  clock=$!
  velquin_shoot_clock "$here/docs/clock-${face%:*}.png"
  velquin_close_clock "$clock"
  echo "picture: docs/clock-${face%:*}.png"
done
