"""The session's screen: real pointer and key events (xdotool), screenshots and pictures read
as pixels, and a screen of its own with a desktop panel."""
import os
import subprocess
import time

from .facts import ARTIFACTS, PARKED_POINTER
from .facts import SETTING
from .probe import restart_probe


def xdotool(*args):
    subprocess.run(['xdotool', *map(str, args)], check=True, timeout=30)


def pointer_to(x, y):
    # Not --sync: it waits for a motion event, and there is none when the pointer is already there.
    xdotool('mousemove', x, y)
    time.sleep(0.05)


def park_pointer():
    """The pointer out of the clock's way, over no window."""
    pointer_to(*PARKED_POINTER)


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


def screen_dpi():
    """The DPI of this run's screen, as its prefix setting makes it."""
    return int(SETTING[3:]) if SETTING.startswith('dpi') else 96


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
        from .process import kill_own_clocks
        restart_probe()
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
        from .process import kill_own_clocks
        restart_probe()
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
