# Sourced by the commands (run, test, bench, soak): the project's folders, then
#   velquin_prepare FOR TARGET...  installs what is missing, makes the prefixes FOR needs (run
#                                  or tests, scripts/prefixes.sh) and builds the targets;
#   velquin_begin [LANE]           starts the session (scripts/session.sh: a private X server
#                                  and a wineserver), in a lane of its own when named, all
#                                  ended when the script exits, after which what the script
#                                  gave velquin_at_exit is done.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VELQUIN_BUILD:-$here/build}
export VELQUIN_BUILD=$build

velquin_prepare()
{
    export VELQUIN_FOR=$1
    shift
    bash "$here/scripts/setup.sh"
    bash "$here/scripts/build.sh" "$@"
}

velquin_begin()
{
    # shellcheck source=scripts/session.sh
    . "$here/scripts/session.sh"
    [ $# -eq 0 ] || velquin_enter_lane "$1"
    velquin_start_session
}
