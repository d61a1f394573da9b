# Sourced: the environment every Wine call of the project runs in.
velquin_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-${VELQUIN_BUILD:-$velquin_root/build}/wineprefix}
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
# Japanese for every locale category; the character type, which Wine makes the system locale
# and so the code page for non-Unicode programs, is Japanese (932) unless VELQUIN_CODE_PAGE names
# 1252 (en_US, as Windows in English) or 65001 (hi_IN, a locale Windows has no ANSI code page
# for, which Wine gives UTF-8 as Windows' UTF-8 option does). Only the programs started from here
# need the locales. A shell that began before setup made them cannot switch to them (the C
# library looks for the locale archive once per process) and would say so; once they exist,
# that says nothing worth reading.
case ${VELQUIN_CODE_PAGE:-932} in
  932) velquin_ctype=ja_JP.UTF-8 ;;
  1252) velquin_ctype=en_US.UTF-8 ;;
  65001) velquin_ctype=hi_IN.UTF-8 ;;
  *) echo "wine-env: VELQUIN_CODE_PAGE is 932, 1252 or 65001, not $VELQUIN_CODE_PAGE" >&2; return 1 ;;
esac
for velquin_category in $(compgen -v LC_); do unset "$velquin_category"; done
export LANG=ja_JP.UTF-8 LC_CTYPE=$velquin_ctype 2>/dev/null
