# Sourced: the environment every Wine call of the project runs in.
velquin_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
velquin_build=${VELQUIN_BUILD:-$velquin_root/build}
# The run command's prefix is build/wineprefix; the tests (VELQUIN_FOR=tests) have their own in
# build/test-prefixes, copied from it without the clock's settings, so that no test touches what
# a user of the run command has stored.
# Under a prefix setting (below) each has that setting's: build/wineprefix-dpi144,
# build/test-prefixes/dpi144.
case ${VELQUIN_FOR:-run} in
  run) export WINEPREFIX=$velquin_build/wineprefix ;;
  tests) export WINEPREFIX=$velquin_build/test-prefixes/main ;;
  *) echo "wine-env: VELQUIN_FOR is run or tests, not $VELQUIN_FOR" >&2; return 1 ;;
esac
# The prefix every other one is copied from.
velquin_first_prefix=$velquin_build/wineprefix
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
# Japanese for every locale category; the character type, which Wine makes the system locale
# and so the code page for non-Unicode programs, is Japanese (932) unless VELQUIN_CODE_PAGE names
# 1252 (en_US, as Windows in English) or 65001 (hi_IN, a locale Windows has no ANSI code page
# for, which Wine gives UTF-8 as Windows' UTF-8 option does). Only the programs started from here
# need the locales. A shell that began before setup made them cannot switch to them (the C
# library looks for the locale archive once per process) and would say so, on every change of
# these variables; once they exist, that says nothing worth reading.
case ${VELQUIN_CODE_PAGE:-932} in
  932) velquin_ctype=ja_JP.UTF-8 ;;
  1252) velquin_ctype=en_US.UTF-8 ;;
  65001) velquin_ctype=hi_IN.UTF-8 ;;
  *) echo "wine-env: VELQUIN_CODE_PAGE is 932, 1252 or 65001, not $VELQUIN_CODE_PAGE" >&2; return 1 ;;
esac
for velquin_category in $(compgen -v LC_); do unset "$velquin_category" 2>/dev/null; done
export LANG=ja_JP.UTF-8 LC_CTYPE=$velquin_ctype 2>/dev/null

# Prefix settings: screens and systems that users have and the main prefix is not. Each has a
# tests' prefix of its own beside the main one (scripts/prefixes.sh makes them all), so that
# tests under it can run at the same time as the rest. VELQUIN_SETTING names the one to run
# under.
velquin_settings=(dpi120 dpi144 dpi192)

# The registry values a setting's prefix holds, one "key|value|type|data" a line.
velquin_setting_values()
{
  case $1 in
    # Wine reads this first; the server must start afresh to take a new value.
    dpi*) echo "HKCU\\Control Panel\\Desktop|LogPixels|REG_DWORD|${1#dpi}" ;;
    *) echo "wine-env: no prefix setting '$1' (known: ${velquin_settings[*]})" >&2; return 1 ;;
  esac
}

if [ -n "${VELQUIN_SETTING:-}" ]; then
  velquin_setting_values "$VELQUIN_SETTING" >/dev/null
  case ${VELQUIN_FOR:-run} in
    run) export WINEPREFIX=$velquin_build/wineprefix-$VELQUIN_SETTING ;;
    tests) export WINEPREFIX=$velquin_build/test-prefixes/$VELQUIN_SETTING ;;
  esac
fi
