# Sourced: the environment every Wine call of the project runs in.
velquin_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-${VELQUIN_BUILD:-$velquin_root/build}/wineprefix}
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
# Code page 932: the menu, the message and the clip names are Shift-JIS.
export LC_ALL=ja_JP.UTF-8
