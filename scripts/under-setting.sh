#!/usr/bin/env bash
# Runs a command under a prefix setting of scripts/wine-env.sh (dpi144, say) in a session of its
# own, an X server and a wineserver for that setting's prefix, so beside the main prefix's tests:
#   bash scripts/under-setting.sh dpi144 wine build/tests/render_tests.exe
# Exits with 77, running nothing, when the whole run is under that setting already: then the
# command's own test covers it.
set -euo pipefail
setting=$1
shift
if [ "${VELQUIN_SETTING:-}" = "$setting" ]; then
  echo "under-setting: this run is under $setting already"
  exit 77
fi
export VELQUIN_SETTING=$setting
# shellcheck source=scripts/session.sh
. "$(dirname "${BASH_SOURCE[0]}")/session.sh"
if [ ! -f "$WINEPREFIX/.velquin-setting" ]; then
  echo "under-setting: $WINEPREFIX is not made yet (scripts/setup.sh makes it)" >&2
  exit 1
fi
velquin_start_session
"$@"
