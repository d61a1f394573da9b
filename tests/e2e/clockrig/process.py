"""The clock as a process: started under Wine in the session's X server from a run folder,
waited for, closed as the platform closes it or killed; and the test case every test on the
real clock starts from."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from .facts import RUN_DIR
from .probe import close_probe, open_probe, parse_window_line, probe, wine_env
from .scale import CAPTION_POINT
from .screen import park_pointer, pointer_to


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


def mapped_dlls(pid):
    """The lower-case names of the DLL files mapped into a process."""
    names = set()
    for line in Path(f'/proc/{pid}/maps').read_text().splitlines():
        fields = line.split(None, 5)
        if len(fields) == 6 and fields[5].lower().endswith('.dll'):
            names.add(fields[5].rsplit('/', 1)[-1].lower())
    return names


class Clock:
    """One run of VELQUIN.exe from a folder (the run folder unless told otherwise)."""

    def __init__(self, folder=RUN_DIR, tz=None, home=None, exe=None, code_page=None):
        self.folder = Path(folder)
        self.exe = exe or (self.folder / 'VELQUIN.exe')
        self.env = wine_env(code_page, TZ=tz, HOME=home)
        self.process = None
        self.errors = None

    def start(self, wait=True):
        if probe('wait-gone', 10000)[0] != 'ok':
            raise AssertionError('a clock window from before is still there')
        # What it says on standard error (a crash's backtrace) is shown when it ends badly.
        self.errors = tempfile.TemporaryFile()
        self.process = subprocess.Popen(['wine', str(self.exe)], cwd=self.folder, env=self.env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=self.errors)
        if wait:
            self.wait_visible()
        return self

    def wait_visible(self, timeout_ms=60000):
        """Until the window is shown with its first frames on the screen."""
        if probe('wait-frame', timeout_ms, timeout=timeout_ms / 1000 + 30)[0] != 'ok':
            states = {pid: process_state(pid) for pid in own_clock_pids()}
            raise AssertionError(f'the clock window did not appear (processes and states {states}, '
                                 f'window {probe("info")[0]}, launcher {self.process.poll()})')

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
        code = self.process.wait(timeout=timeout)
        if code != 0 and self.errors is not None:
            self.errors.seek(0)
            lines = [line for line in self.errors.read().decode('utf-8', 'replace').splitlines()
                     if not line.startswith('ALSA lib ')]
            print(f'the clock ended with {code}; its last words:', *lines[-40:], sep='\n', file=sys.stderr)
        self.forget_errors()
        return code

    def forget_errors(self):
        if self.errors is not None:
            self.errors.close()
            self.errors = None

    def running(self):
        return self.process is not None and self.process.poll() is None

    def kill(self):
        if self.running():
            self.process.kill()
            self.process.wait(timeout=30)
        self.forget_errors()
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
        pointer_to(ox + CAPTION_POINT[0], oy + CAPTION_POINT[1])


class ClockTestCase(unittest.TestCase):
    """Each case starts from an account with no clock settings and ends with no clock running.
    One probe process answers the case's questions. It looks for the clock where this screen
    draws it (scale.py)."""

    def setUp(self):
        open_probe()
        self.addCleanup(close_probe)
        kill_own_clocks()
        self.assertEqual(probe('wait-gone', 10000), ['ok'])
        self.assertEqual(probe('reg-clear'), ['ok'])
        self.clocks = []
        park_pointer()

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
