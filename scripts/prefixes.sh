#!/usr/bin/env bash
# Makes the Wine prefixes (run by scripts/setup.sh once the locales exist):
#   build/wineprefix                  the run command's, made by Wine itself;
#   build/wineprefix-SETTING          the run command's under VELQUIN_SETTING;
#   build/test-prefixes/main, /SETTING (VELQUIN_FOR=tests) the tests', every setting's, since the
#                                     settings' tests run in the normal suite.
# Every prefix but the first is a copy of it (scripts/copy_prefix.py: hard links to the system's
# files, which are only ever read, so a copy costs a few megabytes), made without the clock's
# settings, with its setting's values. Each step is done once; a later step is done in every
# prefix that lacks it.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
for_=${VELQUIN_FOR:-run}
setting_=${VELQUIN_SETTING:-}

# Prepares the prefix that wine-env.sh names for VELQUIN_FOR and VELQUIN_SETTING.
prepare_prefix()
{
  # shellcheck source=scripts/wine-env.sh
  . "$here/scripts/wine-env.sh"
  if [ "$WINEPREFIX" = "$velquin_first_prefix" ]; then
    if [ ! -f "$WINEPREFIX/.velquin-ready" ]; then
      echo "setup: making the Wine prefix $WINEPREFIX"
      mkdir -p "$WINEPREFIX"
      WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1 || true
      wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
      wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
      # "ＭＳ 明朝" is not installed here; IPAMincho stands in for it.
      wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'ＭＳ 明朝' /d IPAMincho /f >/dev/null 2>&1
      wineserver -w
      touch "$WINEPREFIX/.velquin-ready"
    fi
  elif [ ! -f "$WINEPREFIX/.velquin-copied" ]; then
    echo "setup: making the Wine prefix $WINEPREFIX"
    rm -rf "$WINEPREFIX"
    python3 "$here/scripts/copy_prefix.py" "$velquin_first_prefix" "$WINEPREFIX"
    # A user's clock may have stored its settings in the first prefix.
    wine reg delete 'HKCU\Software\LumerinStudio' /f >/dev/null 2>&1 || true
    rm -f "$WINEPREFIX/.velquin-setting"
    wineserver -w
    touch "$WINEPREFIX/.velquin-copied"
  fi
  # A crash ends the program with a backtrace on standard error instead of waiting for someone
  # to close a crash dialog: an unattended test run must not hang on one.
  if [ ! -f "$WINEPREFIX/.velquin-no-crash-dialog" ]; then
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.velquin-no-crash-dialog"
  fi
  # Captions, menus, message boxes and status text as a Japanese Windows draws them: "MS UI
  # Gothic" at 12 pixels in the Shift-JIS character set, bold in captions, with IPA P Gothic in
  # its place. A new Wine 10 prefix names Tahoma here, which has no Japanese glyphs.
  if [ ! -f "$WINEPREFIX/.velquin-japanese-ui-fonts" ]; then
    local metrics='HKCU\Control Panel\Desktop\WindowMetrics' name
    ui_font() {  # a LOGFONTW of the given weight, in hex
      python3 -c 'import struct, sys
face = "MS UI Gothic".encode("utf-16-le").ljust(64, b"\0")
print(struct.pack("<5l8B", -12, 0, 0, 0, int(sys.argv[1]), 0, 0, 0, 128, 0, 0, 0, 0).hex() + face.hex())' "$1"
    }
    for name in CaptionFont SmCaptionFont; do
      wine reg add "$metrics" /v "$name" /t REG_BINARY /d "$(ui_font 700)" /f >/dev/null 2>&1
    done
    for name in MenuFont MessageFont StatusFont; do
      wine reg add "$metrics" /v "$name" /t REG_BINARY /d "$(ui_font 400)" /f >/dev/null 2>&1
    done
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'MS UI Gothic' /d IPAPGothic /f >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.velquin-japanese-ui-fonts"
  fi
  # Wine draws the caption buttons with Marlett, which it finds only among the prefix's fonts.
  local fonts="$WINEPREFIX/drive_c/windows/Fonts"
  if [ -d "$fonts" ] && [ ! -f "$fonts/marlett.ttf" ] && [ -f /usr/share/wine/fonts/marlett.ttf ]; then
    cp /usr/share/wine/fonts/marlett.ttf "$fonts/"
  fi
  # A setting's own values, written again whenever its list changes.
  if [ -n "${VELQUIN_SETTING:-}" ]; then
    local values key value type data
    values=$(velquin_setting_values "$VELQUIN_SETTING")
    if [ ! -f "$WINEPREFIX/.velquin-setting" ] || [ "$(cat "$WINEPREFIX/.velquin-setting")" != "$values" ]; then
      while IFS='|' read -r key value type data; do
        [ -n "$key" ] && wine reg add "$key" /v "$value" /t "$type" /d "$data" /f >/dev/null 2>&1
      done <<<"$values"
      wineserver -w
      printf '%s\n' "$values" >"$WINEPREFIX/.velquin-setting"
    fi
  fi
}

# The first prefix, then the others side by side.
(VELQUIN_FOR=run VELQUIN_SETTING='' prepare_prefix)
pids=()
if [ "$for_" = tests ]; then
  (VELQUIN_FOR=tests VELQUIN_SETTING='' prepare_prefix) &
  pids+=($!)
  # shellcheck source=scripts/wine-env.sh
  . "$here/scripts/wine-env.sh"
  for setting in "${velquin_settings[@]}"; do
    (VELQUIN_FOR=tests VELQUIN_SETTING=$setting prepare_prefix) &
    pids+=($!)
  done
elif [ -n "$setting_" ]; then
  (VELQUIN_FOR=run VELQUIN_SETTING=$setting_ prepare_prefix) &
  pids+=($!)
fi
for pid in "${pids[@]}"; do wait "$pid"; done
