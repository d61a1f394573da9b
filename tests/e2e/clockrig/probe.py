"""The probe (tests/probe/velquin_probe.cpp), a program of the desktop that looks at the clock
from outside and prepares its registry: started once a command line, or kept running for a
test case and fed commands one after another, which saves a Wine start each."""
import os
import select
import subprocess
import time

from .facts import PROBE, WS_MAXIMIZEBOX, WS_MINIMIZEBOX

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


class ProbeServer:
    """One probe process answering command after command: a line of tab-separated words in,
    its answer lines and "." out."""

    def __init__(self):
        self.process = None
        self.pending = b''

    def start(self):
        self.process = subprocess.Popen(['wine', str(PROBE), 'serve'], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=wine_env())
        self.pending = b''
        # It sees the screen's own pixels, as the pointer events and the screenshots count them,
        # not the scaled view a system that virtualises DPI gives a program that is not DPI-aware.
        self.process.stdin.write(b'dpi-aware\n')
        self.process.stdin.flush()
        self._answers(['dpi-aware'], 60)

    def close(self):
        if self.process is None:
            return
        try:
            self.process.stdin.close()
            self.process.wait(timeout=10)
        except (OSError, subprocess.TimeoutExpired):
            self.process.kill()
            self.process.wait(timeout=30)
        self.process.stdout.close()
        self.process = None

    def ask(self, args, timeout):
        words = [str(a) for a in args]
        if any('\t' in w or '\n' in w for w in words):
            raise ValueError(f'a probe word holds a tab or a line break: {words}')
        for attempt in (0, 1):
            if self.process is None or self.process.poll() is not None:
                self.close()
                self.start()
            try:
                self.process.stdin.write(('\t'.join(words) + '\n').encode('utf-8'))
                self.process.stdin.flush()
            except (BrokenPipeError, OSError):
                if attempt:
                    raise
                self.process.kill()
                continue
            answers = self._answers(args, timeout)
            if answers is not None:
                return answers
            if attempt:
                raise AssertionError(f'the probe ended without answering {words}')

    def _answers(self, args, timeout):
        """The answer lines, or None when the probe ended before it answered."""
        deadline = time.monotonic() + timeout
        lines = []
        fd = self.process.stdout.fileno()
        while True:
            while b'\n' in self.pending:
                raw, self.pending = self.pending.split(b'\n', 1)
                line = raw.decode('utf-8', 'replace').rstrip('\r')
                if line == '.':
                    return lines
                lines.append(line)
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([fd], [], [], remaining)[0]:
                self.process.kill()
                self.close()
                raise subprocess.TimeoutExpired(['velquin_probe', *map(str, args)], timeout)
            chunk = os.read(fd, 65536)
            if not chunk:
                return None
            self.pending += chunk


# The probe kept running for the current test case (ClockTestCase opens it), if any.
_server = None


def open_probe():
    """Keeps a probe running for the calls of probe() that follow, until close_probe()."""
    global _server
    if _server is None:
        _server = ProbeServer()


def restart_probe():
    """Ends the kept probe's process, if any, to be started again by the next call: before its
    X server or its wineserver goes away."""
    if _server is not None:
        _server.close()


def close_probe():
    """Ends the kept probe; later calls start one probe each."""
    global _server
    if _server is not None:
        _server.close()
        _server = None


def probe(*args, timeout=60, env=None, code_page=None):
    """Runs the probe with its commands; one result line per command."""
    if _server is not None and env is None and code_page is None:
        return _server.ask(args, timeout)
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


def wait_for(condition, timeout=5.0, every=0.05):
    """Polls condition() until it gives something true, or the time is up; its last answer.
    The last look starts once the time is up, however long each look takes: waiting for
    something due within the time is never cut short by a slow look."""
    deadline = time.monotonic() + timeout
    while True:
        started = time.monotonic()
        got = condition()
        if got or started >= deadline:
            return got
        time.sleep(max(0.0, min(every, deadline - time.monotonic())))


def settle(timeout_ms=10000):
    """Waits until the clock has handled what was queued for it: its thread takes messages
    again, three times over (so input and posted commands in flight are through, and a menu or
    box they open is there). True when the clock answered."""
    return probe('wait-idle', timeout_ms, timeout=timeout_ms / 1000 + 30) == ['ok']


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


def clock_handles():
    """The running clock's kernel handles, thread handles among them, and its threads (probe)."""
    line = probe('handles')[0]
    return None if line == 'none' else {k: int(v) for k, v in (item.split('=') for item in line.split())}
