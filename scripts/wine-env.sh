# Sourced: the environment every Wine call of the project runs in.
velquin_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-${VELQUIN_BUILD:-$velquin_root/build}/wineprefix}
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
# Code page 932: the menu, the message and the clip names are Shift-JIS. Only the programs
# started from here need the locale. A shell that began before setup made it cannot switch to
# it (the C library looks for the locale archive once per process) and would say so; once the
# locale exists, that says nothing worth reading.
if locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
  export LC_ALL=ja_JP.UTF-8 2>/dev/null
else
  export LC_ALL=ja_JP.UTF-8
fi
