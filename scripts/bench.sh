#!/usr/bin/env bash
# The benchmark: frame cost against the bare floor, the GIF check's speed, then the whole clock
# side by side with Wine's own clock (CPU, frames per second, memory, start-up), under a
# private X server.
# Every figure is printed with its goal. Not part of the test command.
#   bash scripts/bench.sh [seconds-per-program] [launches-per-program]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VELQUIN_BUILD:-$here/build}
seconds=${1:-30}
starts=${2:-5}
bash "$here/scripts/setup.sh" >/dev/null
bash "$here/scripts/build.sh"
# shellcheck source=scripts/session.sh
. "$here/scripts/session.sh"
velquin_start_session
work=$(mktemp -d)
trap 'rm -rf "$work"; velquin_end_session' EXIT
# The frame bench makes its own window and pictures in an empty folder and changes the stored
# face; the whole-program runs start from cleared settings.
(cd "$work" && wine "$build/bench/frame_bench.exe" 300 9)
echo
(cd "$work" && wine "$build/bench/frame_bench.exe" 300 9 shown)
echo
wine "$build/bench/gif_check_bench.exe" 5
echo
python3 "$here/bench/whole_program.py" "$seconds" "$starts"
echo
python3 "$here/bench/stored_picture_memory.py"
echo
python3 "$here/bench/picture_file_opens.py"
