#!/usr/bin/env bash
# The benchmark: frame cost against the bare floor, the GIF check's speed, then the whole clock
# side by side with Wine's own clock (CPU, frames per second, memory, start-up), under a
# private X server.
# Every figure is printed with its goal. Not part of the test command.
#   bash scripts/bench.sh [seconds-per-program] [launches-per-program]
set -euo pipefail
seconds=${1:-30}
starts=${2:-5}
# shellcheck source=scripts/prelude.sh
. "$(dirname "${BASH_SOURCE[0]}")/prelude.sh"
velquin_prepare tests >/dev/null
# In a lane of its own: the runs change and clear the stored settings.
velquin_begin bench
work=$(mktemp -d)
velquin_at_exit rm -rf "$work"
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
