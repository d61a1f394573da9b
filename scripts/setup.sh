#!/usr/bin/env bash
# Installs what building and testing the clock needs (Debian, as root or through sudo) and
# prepares the project's own Wine prefix. Quiet and quick when everything is already there.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VELQUIN_BUILD:-$here/build}

packages=(
  wine wine32:i386 fonts-wine
  g++-mingw-w64-i686 cmake make googletest
  xvfb xdotool x11-utils imagemagick
  fonts-ipafont-mincho fonts-ipafont-gothic
  sox locales python3 procps unzip
)

sudo_=()
[ "$(id -u)" -eq 0 ] || sudo_=(sudo)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  dpkg --print-foreign-architectures | grep -qx i386 || "${sudo_[@]}" dpkg --add-architecture i386
  "${sudo_[@]}" apt-get -o DPkg::Lock::Timeout=300 update -qq
  "${sudo_[@]}" apt-get install -y -qq -o DPkg::Lock::Timeout=300 --no-install-recommends "${missing[@]}" >/dev/null
fi

# The locales the clock is run under: Japanese (code page 932), and two with a system locale of
# another code page and Japanese for everything else: en_US (1252) and hi_IN, whose Windows
# counterpart has no ANSI code page of its own, so Wine gives it 65001 as Windows' UTF-8 option
# does. Wine turns non-ASCII file names into Linux names only under a locale that exists.
velquin_locales=(ja_JP en_US hi_IN)
missing_locales=()
for l in "${velquin_locales[@]}"; do
  locale -a 2>/dev/null | grep -qi "^$l\.utf-\?8\$" || missing_locales+=("$l")
done
if [ ${#missing_locales[@]} -gt 0 ]; then
  echo "setup: generating ${missing_locales[*]/%/.UTF-8}"
  for l in "${missing_locales[@]}"; do
    grep -q "^$l.UTF-8 UTF-8" /etc/locale.gen 2>/dev/null ||
      echo "$l.UTF-8 UTF-8" | "${sudo_[@]}" tee -a /etc/locale.gen >/dev/null
  done
  "${sudo_[@]}" locale-gen >/dev/null
fi

# Prepares the prefix that wine-env.sh names: the main one, or a setting's.
prepare_prefix()
{
  # shellcheck source=scripts/wine-env.sh
  . "$here/scripts/wine-env.sh"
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

# The main prefix (or, with VELQUIN_SETTING, that setting's), then every setting's prefix side
# by side: the settings' tests run in the normal suite.
prepare_prefix
pids=()
for setting in "${velquin_settings[@]}"; do
  [ "$setting" = "${VELQUIN_SETTING:-}" ] && continue
  (VELQUIN_SETTING=$setting prepare_prefix) &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
