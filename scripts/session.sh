# Sourced: a private X server and a persistent wineserver for this shell, ended when the shell
# exits, and what the shell asked to be done after them (velquin_at_exit). The one EXIT trap is
# set here, so no script sets its own.
# shellcheck source=scripts/wine-env.sh
. "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"

velquin_exit_steps=()

# Runs COMMAND... when the shell exits, after the session has ended.
velquin_at_exit()
{
    local step
    printf -v step '%q ' "$@"
    velquin_exit_steps+=("$step")
}

velquin_end_session()
{
    wineserver -k >/dev/null 2>&1 || true
    [ -n "${velquin_xvfb_pid:-}" ] && kill "$velquin_xvfb_pid" 2>/dev/null || true
    velquin_xvfb_pid=
}

velquin_exit()
{
    local step
    velquin_end_session
    for step in "${velquin_exit_steps[@]}"; do
        eval "$step" || true
    done
}
trap velquin_exit EXIT

# Moves this shell into the lane NAME: the folder build/lanes/NAME with a copy of the ready Wine
# prefix (hard links to the files only ever read, copies of the rest, while other tests may be
# using the prefix), made afresh now and removed at exit, with the copy's wineserver ended.
velquin_enter_lane()
{
    local name=$1 base=$WINEPREFIX
    if [ ! -f "$base/.velquin-ready" ]; then
        echo "lane: $base is not made yet (scripts/setup.sh makes it)" >&2
        return 1
    fi
    velquin_lane=$velquin_build/lanes/$name
    # The tests keep their screenshots apart by it.
    export VELQUIN_LANE=$name
    rm -rf "$velquin_lane"
    mkdir -p "$velquin_lane"
    python3 "$velquin_root/scripts/copy_prefix.py" "$base" "$velquin_lane/wineprefix"
    export WINEPREFIX=$velquin_lane/wineprefix
    velquin_at_exit velquin_leave_lane
}

velquin_leave_lane()
{
    wineserver -w 2>/dev/null || true
    case ${velquin_lane_sockets:-} in wine-?*) rm -rf "/tmp/$velquin_lane_sockets" ;; esac
    rm -rf "$velquin_lane"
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
    # A server that stays up makes each later Wine start take a fraction of a second.
    wineserver -p </dev/null >/dev/null 2>&1 || true  # one may already serve this prefix
    # The first Wine program starts the prefix's services, which inherit its output; started
    # here with none, they cannot hold a test's output open after the test has ended.
    wine cmd /c exit </dev/null >/dev/null 2>&1 || true
    # A lane's server keeps its sockets in a folder of /tmp that this file names.
    velquin_lane_sockets=$(cat "$WINEPREFIX/wineserver" 2>/dev/null || true)
}

# The X window of the clock's main window (Wine names it by the window's title), once it is
# shown; empty after SECONDS seconds without one.
velquin_clock_window()
{
    local seconds=$1 i id
    for i in $(seq 1 $((seconds * 10))); do
        id=$(xdotool search --onlyvisible --name '^VELQUIN$' 2>/dev/null | head -n 1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

# Saves the clock's whole window (frame, title bar and client, wherever it is and at the screen's
# DPI) to FILE once it shows more than one colour; fails, saying why, when no clock window is
# shown within 30 s.
velquin_shoot_clock()
{
    local file=$1 id geometry i
    id=$(velquin_clock_window 30) || { echo "no clock window was shown" >&2; return 1; }
    for i in $(seq 1 50); do
        # X, Y, WIDTH and HEIGHT of the window on the screen.
        geometry=$(xdotool getwindowgeometry --shell "$id" 2>/dev/null) || { echo "the clock window went away" >&2; return 1; }
        eval "$geometry"
        import -window root -crop "${WIDTH}x${HEIGHT}$(printf '%+d%+d' "$X" "$Y")" +repage "$file"
        [ "$(convert "$file" -format '%k' info:)" -gt 1 ] && return 0
        sleep 0.2
    done
    echo "the clock window showed only one colour for 10 s" >&2
    return 1
}

# Closes the clock of process PID the way a user closes it (a close message to its window, so it
# stores its position) and waits for it to end; fails, saying so, when it is still running 10 s
# later.
velquin_close_clock()
{
    local pid=$1 i
    wine taskkill /im VELQUIN.exe >/dev/null 2>&1 || true
    for i in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    echo "the clock did not close within 10 s of its close message" >&2
    return 1
}
