# Sourced: a private X server and a persistent wineserver for this shell, both ended on exit.
# shellcheck source=scripts/wine-env.sh
. "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"

velquin_end_session()
{
    wineserver -k >/dev/null 2>&1 || true
    [ -n "${velquin_xvfb_pid:-}" ] && kill "$velquin_xvfb_pid" 2>/dev/null || true
}

velquin_start_session()
{
    # Xvfb picks a free display itself and says which: a display number that looks free here
    # may still be taken by a server of another file system view (a chroot, a container).
    local numberfile
    numberfile=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset </dev/null >/dev/null 2>&1 3>"$numberfile" &
    velquin_xvfb_pid=$!
    # The benchmark counts the X server's CPU beside the programs'.
    export VELQUIN_XVFB_PID=$velquin_xvfb_pid
    local i
    for i in $(seq 1 100); do
        [ -s "$numberfile" ] && break
        sleep 0.1
    done
    [ -s "$numberfile" ] || { echo "session: Xvfb did not start" >&2; return 1; }
    export DISPLAY=":$(tr -d '[:space:]' <"$numberfile")"
    rm -f "$numberfile"
    trap velquin_end_session EXIT
    # A server that stays up makes each later Wine start take a fraction of a second.
    wineserver -p </dev/null >/dev/null 2>&1 || true  # one may already serve this prefix
    # The first Wine program starts the prefix's services, which inherit its output; started
    # here with none, they cannot hold a test's output open after the test has ended.
    wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}
