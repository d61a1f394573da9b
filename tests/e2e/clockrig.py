"""What the tests on the real clock use: start VELQUIN.exe under Wine in the session's X server,
look at its window through the probe, drive it with real pointer and key events, read its
registry, take screenshots and capture what it plays.

The test command provides DISPLAY, WINEPREFIX and a running wineserver.
"""
import datetime
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get('VELQUIN_BUILD', ROOT / 'build'))
RUN_DIR = BUILD / 'run'
PROBE = BUILD / 'tests' / 'probe' / 'velquin_probe.exe'
# The prefix setting of this run (scripts/wine-env.sh), if any; its screenshots go apart.
SETTING = os.environ.get('VELQUIN_SETTING', '')
ARTIFACTS = BUILD / ('test-artifacts' + (f'-{SETTING}' if SETTING else ''))
# The version as the build sets it, once, in the top-level CMakeLists.txt.
VERSION = re.search(r'^project\(Velquin VERSION ([0-9.]+)', (ROOT / 'CMakeLists.txt').read_text(), re.M).group(1)
RELEASE_ZIP = BUILD / f'VELQUIN-{VERSION}.zip'

HTCLIENT, HTCAPTION = 1, 2
WM_CLOSE, WM_COMMAND, WM_KEYDOWN = 0x0010, 0x0111, 0x0100

# What the window holds, by the window-style table.
WS_VISIBLE, WS_BORDER, WS_DLGFRAME = 0x10000000, 0x00800000, 0x00400000
WS_CAPTION = WS_BORDER | WS_DLGFRAME
WS_SYSMENU, WS_MINIMIZEBOX, WS_THICKFRAME, WS_MAXIMIZEBOX = 0x00080000, 0x00020000, 0x00040000, 0x00010000
WS_EX_CLIENTEDGE, WS_EX_TOPMOST = 0x00000200, 0x00000008


# The code pages for non-Unicode programs the clock must work under, each with the Linux locale
# that Wine makes the system locale of: Japanese (932), Western (1252), and a locale Windows has
# no ANSI code page for, which Wine gives UTF-8 (65001) as Windows' UTF-8 option does. Every
# other locale category stays Japanese, so the platform's own texts (the choosers' titles) are.
CODE_PAGES = {932: 'ja_JP.UTF-8', 1252: 'en_US.UTF-8', 65001: 'hi_IN.UTF-8'}
_checked_code_pages = set()


def wine_env(code_page=None, **extra):
    """The test command's environment, or that of a system of the given code page."""
    env = dict(os.environ)
    if code_page is not None:
        env = {k: v for k, v in env.items() if not k.startswith('LC_')}
        env.update(LANG='ja_JP.UTF-8', LC_CTYPE=CODE_PAGES[code_page])
    env.update({k: str(v) for k, v in extra.items() if v is not None})
    if code_page is not None and code_page not in _checked_code_pages:
        # A missing locale would quietly give another code page.
        got = _run_probe(['acp'], 60, env)
        if got != [str(code_page)]:
            raise AssertionError(f'{CODE_PAGES[code_page]} gives code page {got}, not {code_page}')
        _checked_code_pages.add(code_page)
    return env


def _run_probe(args, timeout, env):
    out = subprocess.run(['wine', str(PROBE), *map(str, args)], capture_output=True, timeout=timeout, env=env)
    return out.stdout.decode('utf-8', 'replace').splitlines()


def probe(*args, timeout=60, env=None, code_page=None):
    """Runs the probe with its commands; one result line per command."""
    return _run_probe(args, timeout, env or wine_env(code_page))


def parse_window_line(line):
    """'key=value ...' of the probe's window lines, the title last."""
    if line == 'none':
        return None
    head, _, title = line.partition(' title=')
    fields = dict(item.split('=', 1) for item in head.split(' '))
    info = {'title': title.split(' children=')[0], 'class': fields['class'],
            'style': int(fields['style'], 16), 'exstyle': int(fields['exstyle'], 16),
            'visible': fields['visible'] == '1', 'iconic': fields['iconic'] == '1'}
    info['rect'] = tuple(int(v) for v in fields['rect'].split(','))
    info['client'] = tuple(int(v) for v in fields['client'].split(','))
    info['origin'] = tuple(int(v) for v in fields['origin'].split(','))
    if ' children=' in line:
        info['children'] = line.split(' children=', 1)[1]
    return info


def windows_of_class(class_name):
    lines = probe('windows', class_name)
    return [parse_window_line(l) for l in lines if not l.startswith('end')]


def reg_get(key, name, code_page=None):
    """('dword', int), ('type1', hexbytes) and so on, as the narrow call reads them, or None
    when missing."""
    line = probe('reg-get', key, name, code_page=code_page)[0]
    if line == 'missing':
        return None
    kind, _, value = line.partition(' ')
    return (kind, int(value)) if kind == 'dword' else (kind, value)


def reg_dword(key, name):
    got = reg_get(key, name)
    return got[1] if got and got[0] == 'dword' else None


def reg_string(key, name):
    """A REG_SZ as the wide call reads it, the same on any code page; None when missing or of
    another type."""
    kind, _, data = probe('reg-get-text', key, name)[0].partition(' ')
    if kind != 'text':
        return None
    return bytes.fromhex(data).decode('utf-16-le').rstrip('\0')


def reg_string_on_932(key, name):
    """A REG_SZ as a program of narrow calls on a Japanese system reads it: in Shift-JIS."""
    got = reg_get(key, name, code_page=932)
    if not got or got[0] != 'type1':
        return None
    return bytes.fromhex(got[1]).rstrip(b'\0').decode('cp932')


def reg_set_string(key, name, text):
    """Stores a REG_SZ by the wide call."""
    return probe('reg-set-text', key, name, text.encode('utf-16-le').hex()) == ['ok']


def reg_set_string_on_932(key, name, text):
    """Stores a REG_SZ as a program of narrow calls on a Japanese system does: Shift-JIS bytes
    without the terminator."""
    return probe('reg-set-narrow', key, name, text.encode('utf-16-le').hex(), code_page=932) == ['ok']


def missing_glyphs(kind, text):
    """The face of the font the platform draws a kind of text with (its non-client metrics:
    caption, smcaption, menu, status or message), and the characters of the text that font has
    no glyph for."""
    line = probe('missing-glyphs', kind, text.encode('utf-16-le').hex())[0]
    face, _, missing = line.partition(' missing=')
    return face.removeprefix('face='), [chr(int(code[2:], 16)) for code in missing.split(',') if code]


def metrics():
    """The platform's measures of windows on this screen (GetSystemMetrics): dpi, caption (the
    title bar's height) and (x, y) pairs for size (a caption button), frame, edge and border."""
    fields = dict(item.split('=', 1) for item in probe('metrics')[0].split())
    return {name: tuple(int(v) for v in value.split(',')) if ',' in value else int(value)
            for name, value in fields.items()}


def title_strip(info, icon):
    """Where a window's title bar holds its title, in screen coordinates (left, top, right,
    bottom): right of the system-menu icon (if the window shows one), left of the caption buttons
    (close, and minimise and maximise when it has either), each as wide as the platform's caption
    button on this screen."""
    m = metrics()
    left, top, right, _ = info['rect']
    button, (frame_x, frame_y) = m['size'][0], m['frame']
    buttons = 3 if info['style'] & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX) else 1
    return (left + frame_x + (button if icon else 0), top + frame_y, right - frame_x - buttons * button,
            info['origin'][1])


def xdotool(*args):
    subprocess.run(['xdotool', *map(str, args)], check=True, timeout=30)


def pointer_to(x, y):
    # Not --sync: it waits for a motion event, and there is none when the pointer is already there.
    xdotool('mousemove', x, y)
    time.sleep(0.05)


def click(x, y, button=1, hold=0.05):
    pointer_to(x, y)
    xdotool('mousedown', button)
    time.sleep(hold)
    xdotool('mouseup', button)


def drag(x0, y0, x1, y1, button=1, steps=8):
    pointer_to(x0, y0)
    xdotool('mousedown', button)
    time.sleep(0.15)
    for i in range(1, steps + 1):
        pointer_to(x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps)
        time.sleep(0.03)
    time.sleep(0.15)
    xdotool('mouseup', button)


def key(*names):
    xdotool('key', *names)


class Image:
    """An RGB screenshot."""

    def __init__(self, width, height, data, path):
        self.width, self.height, self.data, self.path = width, height, data, path

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def region(self, left, top, right, bottom):
        return [self.pixel(x, y) for y in range(top, bottom) for x in range(left, right)]


def screenshot(name, crop=None):
    """The whole screen, saved as a PNG under the test artifacts (a crop too, to look at)."""
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    png = ARTIFACTS / f'{name}.png'
    subprocess.run(['import', '-window', 'root', str(png)], check=True, timeout=60)
    if crop:
        left, top, right, bottom = crop
        subprocess.run(['convert', str(png), '-crop', f'{right - left}x{bottom - top}+{left}+{top}', '+repage',
                        str(ARTIFACTS / f'{name}-crop.png')], check=True, timeout=60)
    return picture(png)


def picture(path):
    """A picture file (PNG, BMP ...) as an RGB Image."""
    ppm = subprocess.run(['convert', str(path), '-depth', '8', 'ppm:-'], check=True, capture_output=True,
                         timeout=60).stdout
    # P6 header: magic, width, height, maxval, each followed by white space.
    parts = ppm.split(maxsplit=4)
    width, height = int(parts[1]), int(parts[2])
    return Image(width, height, parts[4][:width * height * 3], path)


def close_to(colour, expected, tolerance=24):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


def audio_home(capture_file):
    """A HOME whose ALSA default device appends everything played to capture_file."""
    home = Path(tempfile.mkdtemp(prefix='velquin-home-'))
    (home / '.asoundrc').write_text(
        'pcm.!default {\n  type file\n  slave.pcm "null"\n'
        f'  file "|cat >> {capture_file}"\n  format "raw"\n}}\n')
    return home


def own_clock_pids(program=b'VELQUIN.exe'):
    """The Linux processes of a program running in this session's Wine prefix only: other
    sessions run on the same machine, some in chroots whose prefix has the same path, so the
    process's root directory must be ours too."""
    own = ('WINEPREFIX=' + os.environ.get('WINEPREFIX', '')).encode()
    root = os.stat('/')
    pids = []
    for entry in Path('/proc').iterdir():
        if not entry.name.isdigit():
            continue
        try:
            if program not in (entry / 'cmdline').read_bytes():
                continue
            their_root = os.stat(entry / 'root')
            if (their_root.st_dev, their_root.st_ino) != (root.st_dev, root.st_ino):
                continue
            if own not in (entry / 'environ').read_bytes().split(b'\0'):
                continue
            pids.append(int(entry.name))
        except OSError:
            pass
    return pids


def process_state(pid):
    """The kernel's one-letter state of a process (R, S, D, Z ...), or '?' once it is gone."""
    try:
        return Path(f'/proc/{pid}/stat').read_text().rsplit(')', 1)[1].split()[0]
    except OSError:
        return '?'


def kill_own_clocks():
    """Ends the clocks of this session's Wine prefix only."""
    for pid in own_clock_pids():
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass


def proc_status(pid):
    """The kernel's figures for a process: Threads, VmRSS (kB) and so on, as numbers."""
    figures = {}
    for line in Path(f'/proc/{pid}/status').read_text().splitlines():
        name, _, value = line.partition(':')
        words = value.split()
        if words and words[0].isdigit():
            figures[name] = int(words[0])
    return figures


def clock_handles():
    """The running clock's kernel handles, thread handles among them, and its threads (probe)."""
    line = probe('handles')[0]
    return None if line == 'none' else {k: int(v) for k, v in (item.split('=') for item in line.split())}


def wineserver(*args):
    subprocess.run(['wineserver', *args], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60)


def start_wine_session():
    """A server that stays up, and the prefix's services started with no output of ours to hold
    open, as the test command starts them."""
    wineserver('-p')
    subprocess.run(['wine', 'cmd', '/c', 'exit'], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=120)


class PanelScreen:
    """A 1024 x 768 screen of its own whose root window reserves part of it, as a desktop panel
    does (_NET_WORKAREA: x, y, width, height), with a Wine session on it for the time of a `with`.
    Wine reads the work area when its session starts, so the session's server is ended before
    and after."""

    def __init__(self, work_area):
        self.work_area = work_area
        self.xvfb = None
        self.saved_display = None

    def __enter__(self):
        kill_own_clocks()
        wineserver('-k')
        wineserver('-w')
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(write_end), '-screen', '0', '1024x768x24',
                                      '-nolisten', 'tcp', '-noreset'], pass_fds=(write_end,),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            raise AssertionError('Xvfb did not start')
        self.saved_display = os.environ.get('DISPLAY')
        os.environ['DISPLAY'] = ':' + number
        try:
            subprocess.run(['xprop', '-root', '-f', '_NET_WORKAREA', '32c', '-set', '_NET_WORKAREA',
                            ', '.join(map(str, self.work_area))], check=True, timeout=30)
            start_wine_session()
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *exc):
        kill_own_clocks()
        wineserver('-k')
        wineserver('-w')
        self.xvfb.terminate()
        self.xvfb.wait(timeout=30)
        if self.saved_display is None:
            os.environ.pop('DISPLAY', None)
        else:
            os.environ['DISPLAY'] = self.saved_display
        start_wine_session()
        return False


class Clock:
    """One run of VELQUIN.exe from a folder (the run folder unless told otherwise)."""

    def __init__(self, folder=RUN_DIR, tz=None, home=None, exe=None, code_page=None):
        self.folder = Path(folder)
        self.exe = exe or (self.folder / 'VELQUIN.exe')
        self.env = wine_env(code_page, TZ=tz, HOME=home)
        self.process = None

    def start(self, wait=True):
        if probe('wait-gone', 10000)[0] != 'ok':
            raise AssertionError('a clock window from before is still there')
        self.process = subprocess.Popen(['wine', str(self.exe)], cwd=self.folder, env=self.env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        if wait:
            self.wait_visible()
        return self

    def wait_visible(self, timeout_ms=60000):
        if probe('wait-visible', timeout_ms, timeout=timeout_ms / 1000 + 30)[0] != 'ok':
            states = {pid: process_state(pid) for pid in own_clock_pids()}
            raise AssertionError(f'the clock window did not appear (processes and states {states}, '
                                 f'window {probe("info")[0]}, launcher {self.process.poll()})')
        # Let the first frames reach the screen.
        time.sleep(0.4)

    def info(self):
        return parse_window_line(probe('info')[0])

    def client_origin(self):
        return self.info()['origin']

    def close(self, timeout=30):
        """Closes the clock as the platform does (WM_CLOSE); returns the exit code."""
        if self.process and self.process.poll() is None:
            probe('close')
        return self.wait(timeout)

    def wait(self, timeout=30):
        return self.process.wait(timeout=timeout)

    def running(self):
        return self.process is not None and self.process.poll() is None

    def kill(self):
        if self.running():
            self.process.kill()
            self.process.wait(timeout=30)
        # The Windows process may outlive the Unix launcher.
        kill_own_clocks()
        probe('wait-gone', 10000)

    def pid(self):
        """The Linux process that runs the clock (the Wine launcher may have handed it on)."""
        pids = own_clock_pids()
        if len(pids) != 1:
            raise AssertionError(f'expected one clock process, found {pids}')
        return pids[0]

    def kill_hard(self):
        """SIGKILL, as a crash or a power cut would end it: no close handling runs."""
        os.kill(self.pid(), signal.SIGKILL)
        if self.process:
            self.process.wait(timeout=30)
        if probe('wait-gone', 10000) != ['ok']:
            raise AssertionError('the clock window outlived its process')

    def focus(self):
        """Keys go to the window under the pointer (no window manager here)."""
        ox, oy = self.client_origin()
        pointer_to(ox + 30, oy + 50)


def screen_dpi():
    """The DPI of this run's screen, as its prefix setting makes it."""
    return int(SETTING[3:]) if SETTING.startswith('dpi') else 96


def drawn_at_another_dpi():
    """Whether the clock draws its frame at another scale than 96 DPI on this run's screen, so
    that nothing lies where the 96-DPI layout puts it (test_display_scale looks at it there)."""
    return screen_dpi() != 96


class ClockTestCase(unittest.TestCase):
    """Each case starts from an account with no clock settings and ends with no clock running."""

    def setUp(self):
        if drawn_at_another_dpi():
            self.skipTest(f'{SETTING} draws the clock at {screen_dpi()} DPI, not the 96-DPI layout this case looks for')
        kill_own_clocks()
        self.assertEqual(probe('wait-gone', 10000), ['ok'])
        self.assertEqual(probe('reg-clear'), ['ok'])
        self.clocks = []
        pointer_to(1000, 750)

    def tearDown(self):
        for clock in self.clocks:
            clock.kill()

    def end_clocks(self):
        """Ends the clocks this case started, so that the next one can start (in a table of
        cases where an earlier one failed before it closed its clock)."""
        for clock in self.clocks:
            clock.kill()

    def start_clock(self, **kwargs):
        clock = Clock(**kwargs)
        self.clocks.append(clock)
        return clock.start()

    def run_folder_copy(self, with_background=True, with_sound=True):
        """A private copy of the run folder, for cases that change its files."""
        folder = Path(tempfile.mkdtemp(prefix='velquin-run-'))
        self.addCleanup(shutil.rmtree, folder, True)
        shutil.copy2(RUN_DIR / 'VELQUIN.exe', folder)
        if with_background:
            shutil.copy2(RUN_DIR / 'bgimage.bmp', folder)
        if with_sound and (RUN_DIR / 'sound').is_dir():
            shutil.copytree(RUN_DIR / 'sound', folder / 'sound')
        return folder


class LocalClock:
    """A TZ under which the clock's local time is now in the given minute, the seconds running
    as they do; by default the half hour, far from the hour's boundaries and from minute 0, so
    no hourly announcement joins in."""

    def __init__(self, hour, minute=30):
        utc = datetime.datetime.now(datetime.timezone.utc).replace(second=0, microsecond=0)
        target = utc.replace(hour=hour, minute=minute)
        offset_minutes = int((target - utc).total_seconds() // 60) % (24 * 60)
        self.offset = datetime.timedelta(minutes=offset_minutes)
        # POSIX TZ counts west of Greenwich as positive: east is written with a minus.
        self.tz = f'VLQ-{offset_minutes // 60:02d}:{offset_minutes % 60:02d}'

    def now(self):
        return datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None) + self.offset
