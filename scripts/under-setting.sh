#!/usr/bin/env bash
# Runs a command under a prefix setting of scripts/wine-env.sh (dpi144, say) in a lane copied
# from that setting's prefix (scripts/lane.sh), so beside the main prefix's tests:
#   bash scripts/under-setting.sh dpi144 wine build/tests/render_tests.exe
# VELQUIN_LANE names the lane (default: the setting and this shell's number). Exits with 77,
# running nothing, when the whole run is under that setting already: then the command's own
# test covers it.
set -euo pipefail
setting=$1
shift
if [ "${VELQUIN_SETTING:-}" = "$setting" ]; then
  echo "under-setting: this run is under $setting already"
  exit 77
fi
export VELQUIN_SETTING=$setting
exec bash "$(dirname "${BASH_SOURCE[0]}")/lane.sh" "${VELQUIN_LANE:-$setting.$$}" "$@"
