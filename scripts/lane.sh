#!/usr/bin/env bash
# Runs a command in a lane of its own, so that the tests on the real program run side by side:
# a private X server, a copy of the ready Wine prefix and a persistent wineserver for that copy.
#   bash scripts/lane.sh NAME COMMAND [ARGS...]
# The lane is the folder build/lanes/NAME, which holds the prefix copy (wineprefix/) while the
# command runs; the lane is made afresh at the start and removed at the end. Under a prefix
# setting (VELQUIN_SETTING, see scripts/wine-env.sh) the copy is of that setting's prefix.
set -euo pipefail
name=$1
shift
# shellcheck source=scripts/session.sh
. "$(dirname "${BASH_SOURCE[0]}")/session.sh"
base=$WINEPREFIX
if [ ! -f "$base/.velquin-ready" ]; then
  echo "lane: $base is not made yet (scripts/setup.sh makes it)" >&2
  exit 1
fi
lane=$velquin_build/lanes/$name
# The tests keep their screenshots apart by it.
export VELQUIN_LANE=$name
rm -rf "$lane"
mkdir -p "$lane"

# The prefix copy: hard links to the files only ever read, copies of the rest, while other
# tests may be using the base.
python3 "$(dirname "${BASH_SOURCE[0]}")/copy_prefix.py" "$base" "$lane/wineprefix"
# The base's server keeps its socket in a folder this file names; the copy's server makes its own.
rm -f "$lane/wineprefix/wineserver"
export WINEPREFIX=$lane/wineprefix

velquin_end_lane()
{
  local sockets
  sockets=$(cat "$WINEPREFIX/wineserver" 2>/dev/null || true)
  velquin_end_session
  wineserver -w 2>/dev/null || true
  case $sockets in wine-?*) rm -rf "/tmp/$sockets" ;; esac
  rm -rf "$lane"
}
velquin_start_session
trap velquin_end_lane EXIT
"$@"
