# Sourced: a private X server and a persistent wineserver for this shell, both ended on exit.
# shellcheck source=scripts/wine-env.sh
. "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"

velquin_free_display()
{
    local n
    for n in $(seq 90 150); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { echo "$n"; return; }
    done
    return 1
}

velquin_end_session()
{
    wineserver -k >/dev/null 2>&1 || true
    [ -n "${velquin_xvfb_pid:-}" ] && kill "$velquin_xvfb_pid" 2>/dev/null || true
}

velquin_start_session()
{
    local display
    display=$(velquin_free_display)
    Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp -noreset </dev/null >/dev/null 2>&1 &
    velquin_xvfb_pid=$!
    export DISPLAY=":$display"
    local i
    for i in $(seq 1 50); do
        [ -e "/tmp/.X11-unix/X$display" ] && break
        sleep 0.1
    done
    trap velquin_end_session EXIT
    # A server that stays up makes each later Wine start take a fraction of a second.
    wineserver -p </dev/null >/dev/null 2>&1
    # The first Wine program starts the prefix's services, which inherit its output; started
    # here with none, they cannot hold a test's output open after the test has ended.
    wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}
