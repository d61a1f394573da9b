"""The whole clock side by side with Wine's own clock, in one run under the session's X server:
start-up time, CPU share (the program and wineserver together, and the X server's beside
them), frames that reach the screen per second, the CPU of a frame against the floor (a window
making only the calls every frame must make, bench/frame_floor.cpp), and peak resident size.
Prints one table with each figure's goal.

    whole_program.py SECONDS STARTS

Frames are counted at the X server: the X DAMAGE extension reports every image the program's
Wine window surface pushes to its X window (a repaint that changed no pixel counts too, as
the program did present it). Start-up is the time from launch to the first such image inside
the clock's window; for the peer, to the mapping of its first window, and to its first image.
Wine's desktop process is kept running for the whole run (a hidden window of the probe), so no
launch pays for starting it, and the launches take turns at going first.
Needs DISPLAY, WINEPREFIX, VELQUIN_XVFB_PID and a running wineserver (scripts/bench.sh sets
them up).
"""
import ctypes
import ctypes.util
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
BUILD = Path(os.environ.get('VELQUIN_BUILD', ROOT / 'build'))
RUN_DIR = BUILD / 'run'
PROBE = BUILD / 'tests' / 'probe' / 'velquin_probe.exe'
FLOOR = BUILD / 'bench' / 'frame_floor.exe'
CLOCK_TICKS = os.sysconf('SC_CLK_TCK')

GOAL_CPU, GOAL_FPS, GOAL_MEMORY, GOAL_START = 2.0, 5.0, 1.2, 1.2

# Xlib through ctypes: the few calls this needs.
MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
DAMAGE_REPORT_RAW_RECTANGLES = 0


class XDamageNotifyEvent(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),
                ('display', ctypes.c_void_p), ('drawable', ctypes.c_ulong), ('damage', ctypes.c_ulong),
                ('level', ctypes.c_int), ('more', ctypes.c_int), ('timestamp', ctypes.c_ulong),
                ('x', ctypes.c_short), ('y', ctypes.c_short), ('width', ctypes.c_ushort),
                ('height', ctypes.c_ushort)]


class XMapEvent(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),
                ('display', ctypes.c_void_p), ('event', ctypes.c_ulong), ('window', ctypes.c_ulong)]


class XEvent(ctypes.Union):
    _fields_ = [('type', ctypes.c_int), ('map', XMapEvent), ('damage', XDamageNotifyEvent),
                ('pad', ctypes.c_long * 24)]


class Screen:
    """Watches the root window: which top-level windows are mapped, and where images land."""

    def __init__(self):
        self.x = ctypes.CDLL(ctypes.util.find_library('X11') or 'libX11.so.6')
        self.xd = ctypes.CDLL(ctypes.util.find_library('Xdamage') or 'libXdamage.so.1')
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XInternAtom.restype = ctypes.c_ulong
        self.x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self.x.XPending.argtypes = [ctypes.c_void_p]
        self.x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
        self.x.XConnectionNumber.argtypes = [ctypes.c_void_p]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XGetWindowProperty.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int,
            ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.x.XTranslateCoordinates.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong)]
        self.x.XGetGeometry.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_uint), ctypes.POINTER(ctypes.c_uint),
            ctypes.POINTER(ctypes.c_uint), ctypes.POINTER(ctypes.c_uint)]
        self.xd.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                                  ctypes.POINTER(ctypes.c_int)]
        self.xd.XDamageCreate.restype = ctypes.c_ulong
        self.xd.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
        self.display = self.x.XOpenDisplay(None)
        if not self.display:
            sys.exit('cannot open the X display')
        self.root = self.x.XDefaultRootWindow(self.display)
        self.pid_atom = self.x.XInternAtom(self.display, b'_NET_WM_PID', 0)
        base, error = ctypes.c_int(), ctypes.c_int()
        if not self.xd.XDamageQueryExtension(self.display, ctypes.byref(base), ctypes.byref(error)):
            sys.exit('the X server has no DAMAGE extension')
        self.damage_event = base.value  # XDamageNotify is the extension's first event
        self.x.XSelectInput(self.display, self.root, SUBSTRUCTURE_NOTIFY_MASK)
        # Damage on the root window reports drawing into every window on the screen.
        self.xd.XDamageCreate(self.display, self.root, DAMAGE_REPORT_RAW_RECTANGLES)
        self.x.XFlush(self.display)
        self.fd = self.x.XConnectionNumber(self.display)

    def window_pid(self, window):
        kind, fmt, count, after = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.c_void_p()
        if self.x.XGetWindowProperty(self.display, window, self.pid_atom, 0, 1, 0, 0, ctypes.byref(kind),
                                     ctypes.byref(fmt), ctypes.byref(count), ctypes.byref(after),
                                     ctypes.byref(data)) != 0 or not data.value:
            return None
        pid = ctypes.cast(data, ctypes.POINTER(ctypes.c_long))[0] if count.value else None
        self.x.XFree(data)
        return pid

    def window_rect(self, window):
        root, x, y = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
        w, h, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
        self.x.XGetGeometry(self.display, window, ctypes.byref(root), ctypes.byref(x), ctypes.byref(y),
                            ctypes.byref(w), ctypes.byref(h), ctypes.byref(border), ctypes.byref(depth))
        rx, ry, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        self.x.XTranslateCoordinates(self.display, window, self.root, 0, 0, ctypes.byref(rx), ctypes.byref(ry),
                                     ctypes.byref(child))
        return rx.value, ry.value, rx.value + w.value, ry.value + h.value

    def events(self, until):
        """(kind, monotonic time, payload) for every event up to the deadline: ('map', t, window)
        and ('image', t, (x, y, w, h)), one image per finished drawing request."""
        event = XEvent()
        while True:
            while self.x.XPending(self.display):
                self.x.XNextEvent(self.display, ctypes.byref(event))
                now = time.monotonic()
                if event.type == MAP_NOTIFY:
                    yield 'map', now, event.map.window
                elif event.type == self.damage_event and not event.damage.more:
                    d = event.damage
                    yield 'image', now, (d.x, d.y, d.width, d.height)
            left = until - time.monotonic()
            if left <= 0:
                return
            select.select([self.fd], [], [], min(left, 0.05))


def inside(rect, area):
    x, y, w, h = area
    return x < rect[2] and y < rect[3] and x + w > rect[0] and y + h > rect[1]


def proc_cpu(pid):
    """utime + stime in seconds."""
    text = Path(f'/proc/{pid}/stat').read_text()
    fields = text[text.rindex(')') + 2:].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def proc_status(pid, key):
    for line in Path(f'/proc/{pid}/status').read_text().splitlines():
        if line.startswith(key + ':'):
            return int(line.split()[1])
    return None


def wineserver_pid():
    """The server of this prefix: it works in a folder named after the prefix's device and inode."""
    prefix = os.stat(os.environ['WINEPREFIX'])
    own = f'server-{prefix.st_dev:x}-{prefix.st_ino:x}'
    for entry in Path('/proc').iterdir():
        try:
            if entry.name.isdigit() and (entry / 'comm').read_text().startswith('wineserver') and \
                    os.readlink(entry / 'cwd').endswith('/' + own):
                return int(entry.name)
        except OSError:
            pass
    sys.exit('no wineserver of this prefix is running')


def probe(*args):
    subprocess.run(['wine', str(PROBE), *map(str, args)], capture_output=True, timeout=60)


def desktop_pids():
    """Wine's desktop processes (explorer.exe /desktop) of this prefix."""
    own = ('WINEPREFIX=' + os.environ['WINEPREFIX']).encode()
    found = set()
    for entry in Path('/proc').iterdir():
        try:
            if entry.name.isdigit() and b'explorer.exe' in (entry / 'cmdline').read_bytes() and \
                    own in (entry / 'environ').read_bytes().split(b'\0'):
                found.add(int(entry.name))
        except OSError:
            pass
    return found


class DesktopKeeper:
    """A hidden window of the probe for the whole run. Wine ends its desktop process about a
    second after the last program on the desktop has gone, and the next program to start pays
    for a new one; with this window there, every launch finds the same desktop."""

    def __enter__(self):
        self.process = subprocess.Popen(['wine', str(PROBE), 'hold', str(24 * 3600 * 1000)], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(300):
            if desktop_pids():
                break
            time.sleep(0.1)
        self.seen = set()
        return self

    def note(self):
        self.seen |= desktop_pids()

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait(timeout=30)
        return False


class Program:
    def __init__(self, name, command, cwd, close):
        self.name, self.command, self.cwd, self.close = name, command, cwd, close

    def run(self, screen, seconds, memory_only=False):
        """One launch: start-up figures, and with seconds > 0 the figures of a steady run;
        with memory_only, the peak resident size a few seconds after the start."""
        started = time.monotonic()
        launcher = subprocess.Popen(self.command, cwd=self.cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        window = pid = rect = None
        mapped_at = first_image_at = None
        for kind, at, payload in screen.events(started + 60):
            if kind == 'map' and window is None:
                window, mapped_at = payload, at
                pid = screen.window_pid(window)
                rect = screen.window_rect(window)
            elif kind == 'image' and window is not None and inside(rect, payload):
                first_image_at = at
                break
        if first_image_at is None:
            launcher.kill()
            sys.exit(f'{self.name}: no window with an image within 60 s')
        result = {'window': mapped_at - started, 'first image': first_image_at - started}
        if memory_only:
            for _ in screen.events(time.monotonic() + 3):
                pass
            result['peak rss'] = proc_status(pid, 'VmHWM')
        if seconds > 0:
            server, xvfb = wineserver_pid(), int(os.environ['VELQUIN_XVFB_PID'])
            for _ in screen.events(time.monotonic() + 3):  # let the start settle
                pass
            rect = screen.window_rect(window)
            before, t0 = [proc_cpu(p) for p in (pid, server, xvfb)], time.monotonic()
            images = sum(1 for kind, _, area in screen.events(t0 + seconds) if kind == 'image' and inside(rect, area))
            after, t1 = [proc_cpu(p) for p in (pid, server, xvfb)], time.monotonic()
            span = t1 - t0
            share = [(b - a) / span * 100 for a, b in zip(before, after)]
            result.update({'cpu': share[0], 'server cpu': share[1], 'x cpu': share[2], 'fps': images / span,
                           'peak rss': proc_status(pid, 'VmHWM')})
        self.close(pid)
        try:
            launcher.wait(timeout=30)
        except subprocess.TimeoutExpired:
            launcher.kill()
        for _ in range(100):
            if not Path(f'/proc/{pid}').exists():
                break
            time.sleep(0.1)
        return result


def closer(*probe_command):
    """Closes a program with WM_CLOSE to its window, as a user would; a signal to the peer would
    take Wine's desktop process with it."""
    return lambda pid: probe(*probe_command)


def row(name, mine, peer, ratio, goal, met):
    print(f'  {name:<42} {mine:>12} {peer:>12} {ratio:>8} {goal:>10} {"" if met is None else "yes" if met else "NO"}')


def per_frame_us(result):
    """CPU of a core per frame that reached the screen, program + wineserver + X server, in us."""
    return (result['cpu'] + result['server cpu'] + result['x cpu']) / 100 / result['fps'] * 1e6


def main(seconds=30.0, starts=3):
    screen = Screen()
    velquin = Program('VELQUIN', ['wine', str(RUN_DIR / 'VELQUIN.exe')], RUN_DIR, closer('close'))
    peer = Program('wine clock', ['wine', 'clock'], None, closer('close-class', 'CLClass'))
    floor = Program('floor', ['wine', str(FLOOR)], None, closer('close-class', 'VelquinFrameFloor'))
    subprocess.run(['xdotool', 'mousemove', '1020', '760'], check=False)
    starts_of = {'VELQUIN': [], 'wine clock': []}
    steady = {}
    with DesktopKeeper() as desktop:
        for i in range(starts):
            # Each order in turn, so that neither program is always the one that starts after the other.
            for program in (velquin, peer) if i % 2 == 0 else (peer, velquin):
                if program is velquin:
                    probe('reg-clear')  # the default face and place
                desktop.note()
                result = program.run(screen, seconds if i == starts - 1 else 0)
                starts_of[program.name].append(result)
                if 'cpu' in result:
                    steady[program.name] = result
        desktop.note()
        steady['floor'] = floor.run(screen, seconds)
        # The same program from a folder without its voice clips: the greeting fails at once and
        # the sound system is never loaded, which shows what speaking costs in memory.
        silent = Path(tempfile.mkdtemp(prefix='velquin-silent-'))
        shutil.copy2(RUN_DIR / 'VELQUIN.exe', silent)
        shutil.copy2(RUN_DIR / 'bgimage.bmp', silent)
        probe('reg-clear')
        unspoken = Program('VELQUIN', ['wine', str(silent / 'VELQUIN.exe')], silent, closer('close')).run(
            screen, 0, memory_only=True)
        shutil.rmtree(silent, True)
        desktop.note()
    mine, theirs, bare = steady['VELQUIN'], steady['wine clock'], steady['floor']
    print(f'Whole program, side by side with Wine\'s clock ({seconds:.0f} s each, one after the other, '
          f'start-up the median of {starts} launches in both orders)')
    kept = len(desktop.seen) == 1
    print(f'  Wine\'s desktop process: {"one for every launch" if kept else f"{len(desktop.seen)} in turn (NOT kept)"}')
    print(f'  {"figure":<42} {"VELQUIN":>12} {"wine clock":>12} {"ratio":>8} {"goal":>10} met')
    my_cpu = mine['cpu'] + mine['server cpu']
    peer_cpu = theirs['cpu'] + theirs['server cpu']
    row('CPU, program + wineserver (% of a core)', f'{my_cpu:.1f}%', f'{peer_cpu:.1f}%',
        f'{my_cpu / peer_cpu:.2f}x', f'<= {GOAL_CPU:g}x', my_cpu <= GOAL_CPU * peer_cpu)
    row('  of which in wineserver', f'{mine["server cpu"]:.1f}%', f'{theirs["server cpu"]:.1f}%', '', '', None)
    row('  and beside them in Xvfb', f'{mine["x cpu"]:.1f}%', f'{theirs["x cpu"]:.1f}%', '', '', None)
    row('frames reaching the screen per second', f'{mine["fps"]:.1f}', f'{theirs["fps"]:.1f}',
        f'{mine["fps"] / theirs["fps"]:.2f}x', f'>= {GOAL_FPS:g}x', mine['fps'] >= GOAL_FPS * theirs['fps'])
    my_frame, peer_frame, floor_frame = per_frame_us(mine), per_frame_us(theirs), per_frame_us(bare)
    row('  CPU per frame, all three (us of a core)', f'{my_frame:.0f}', f'{peer_frame:.0f}',
        f'{my_frame / peer_frame:.2f}x', '', None)
    print(f'  {"  the floor: a frame of the prescribed calls":<42} {floor_frame:>12.0f} {"":>12} '
          f'{my_frame / floor_frame:>7.2f}x  (VELQUIN over the floor; floor at {bare["fps"]:.1f} frames/s, '
          f'{bare["cpu"]:.1f}% + {bare["server cpu"]:.1f}% + {bare["x cpu"]:.1f}%)')
    row('peak resident size (VmHWM)', f'{mine["peak rss"] / 1024:.1f} MB', f'{theirs["peak rss"] / 1024:.1f} MB',
        f'{mine["peak rss"] / theirs["peak rss"]:.2f}x', f'<= {GOAL_MEMORY:g}x',
        mine['peak rss'] <= GOAL_MEMORY * theirs['peak rss'])
    print(f'  {"  without the sound folder (no voice)":<42} {unspoken["peak rss"] / 1024:>9.1f} MB '
          f'{"":>12} {unspoken["peak rss"] / theirs["peak rss"]:>7.2f}x')
    my_start = statistics.median(r['first image'] for r in starts_of['VELQUIN'])
    peer_window = statistics.median(r['window'] for r in starts_of['wine clock'])
    peer_image = statistics.median(r['first image'] for r in starts_of['wine clock'])
    row('start-up: to first frame / peer window', f'{my_start * 1000:.0f} ms', f'{peer_window * 1000:.0f} ms',
        f'{my_start / peer_window:.2f}x', f'<= {GOAL_START:g}x', my_start <= GOAL_START * peer_window)
    row('  start-up: both to their first image', f'{my_start * 1000:.0f} ms', f'{peer_image * 1000:.0f} ms',
        f'{my_start / peer_image:.2f}x', '', None)


if __name__ == '__main__':
    main(*(float(a) if i == 0 else int(a) for i, a in enumerate(sys.argv[1:])))
