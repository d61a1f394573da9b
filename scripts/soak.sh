#!/usr/bin/env bash
# The long runs, kept out of the default tests: a million composed frames in a hidden clock,
# minutes of the real clock clicked and switched while it speaks, and every case of the
# reliability tables (bad pictures, bad settings, hard kills). Prints the figures of each and
# ends with a summary; exit code 0 only when all passed.
#   VELQUIN_SOAK_FRAMES   frames of the first run (default 1000000)
#   VELQUIN_SOAK_SECONDS  length of the real-clock run (default 300)
#   VELQUIN_SOAK_SEED     the dice of the real-clock run and the hard kills (default: the time)
set -uo pipefail
# shellcheck source=scripts/prelude.sh
. "$(dirname "${BASH_SOURCE[0]}")/prelude.sh"
velquin_prepare tests || exit 1
# In a lane of its own, beside the tests' prefix that other runs copy.
velquin_begin soak || exit 1

export VELQUIN_SOAK_SEED=${VELQUIN_SOAK_SEED:-$(date +%s)}
pictures=$(mktemp -d)
velquin_at_exit rm -rf "$pictures"
# Decoded backgrounds beside the BMPs the soak writes itself: a GIF, a JPEG clamped to
# 640 x 480, and a small JPEG.
convert -size 110x110 xc:'#2060C0' "$pictures/blue.gif"
convert -size 1000x800 plasma:fractal -quality 80 "$pictures/big.jpg"
convert -size 64x48 xc:'#C06020' -quality 90 "$pictures/small.jpg"

results=()
run() {
  local name=$1
  shift
  echo "== $name"
  if "$@"; then results+=("PASSED  $name"); else results+=("FAILED  $name"); fi
}

run "composed frames in process" python3 "$here/tests/soak/frame_soak.py" "${VELQUIN_SOAK_FRAMES:-1000000}" "$pictures"
cd "$here/tests/e2e"
run "real clock for ${VELQUIN_SOAK_SECONDS:-300} s" python3 -m unittest -v soak_real_clock
reliability=(test_reliability*.py)
run "every reliability case" env VELQUIN_RELIABILITY_FULL=1 python3 -m unittest -v "${reliability[@]%.py}"
run "every start of the picture races" env VELQUIN_RELIABILITY_FULL=1 python3 -m unittest -v test_picture_races

echo "== summary (seed $VELQUIN_SOAK_SEED)"
printf '%s\n' "${results[@]}"
! printf '%s\n' "${results[@]}" | grep -q '^FAILED'
