#!/usr/bin/env bash
# Installs what building and testing the clock needs (Debian, as root or through sudo) and
# makes the Wine prefixes (scripts/prefixes.sh): the run command's, or with VELQUIN_FOR=tests
# the tests' as well. Quiet and quick when everything is already there.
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

# The Wine prefixes, in a shell of their own: begun after the locales exist, it can switch to them.
bash "$here/scripts/prefixes.sh"
