"""What users and other programs leave for the clock: bad (and some merely odd) picture files,
things named as pictures that a read waits on for ever, and the case that starts the clock on
them and checks that it runs on."""
import os
import random
import struct
import subprocess
import shutil
import tempfile
import time
from pathlib import Path

from .facts import PROBE
from .menu import dismiss_message, message_boxes, windows_path
from .pictures import bmp, convert
from .probe import probe, settle, wait_for, wine_env
from .process import Clock, ClockTestCase
from .scale import CLIENT_SIZE, TIME_TEXT
from .screen import screenshot

# The default run takes a few cases of each table; scripts/soak.sh runs them all.
FULL = os.environ.get('VELQUIN_RELIABILITY_FULL') == '1'


def pick(cases, quick):
    """All cases in the full run, else those named in quick (the first field names a case)."""
    return list(cases) if FULL else [c for c in cases if c[0] in quick]


class Corpus:
    """Bad (and some merely odd) picture files in a folder of their own."""

    def __init__(self, folder):
        self.folder = Path(folder)

    def write(self, name, data):
        path = self.folder / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
        return path

    def good_gif(self, name, colour='#2060C0'):
        return convert(['-size', '110x110', f'xc:{colour}'], self.folder / name)

    def good_jpeg(self, name):
        return convert(['-size', '110x110', 'xc:#C06020', '-quality', '90'], self.folder / name)

    def cases(self):
        """(name, Windows path, whether the clock must refuse it; None where either is sound)."""
        rnd = random.Random(7)
        gif_bytes = self.good_gif('real.gif').read_bytes()
        huge_screen_gif = gif_bytes[:6] + struct.pack('<HH', 65535, 65535) + gif_bytes[10:]
        jpeg_bytes = self.good_jpeg('real.jpg').read_bytes()
        huge_jpeg = bytearray(jpeg_bytes)
        sof = huge_jpeg.find(b'\xff\xc0')
        huge_jpeg[sof + 5:sof + 9] = struct.pack('>HH', 65500, 65500)
        # 1 x 1 pixel with no colour table anywhere: the platform's decoder read address 0.
        no_colours = (b'GIF87a' + struct.pack('<HHBBB', 1, 1, 0, 0, 0) + b',' + struct.pack('<HHHHB', 0, 0, 1, 1, 0)
                      + bytes((2, 2, 0x44, 0x01, 0)) + b';')
        outside_screen = gif_bytes[:6] + struct.pack('<HH', 32, 32) + gif_bytes[10:]
        cut_in_data = gif_bytes[:-6]  # the trailer, the closing zero and some picture data
        folder_picture = self.folder / 'folder.bmp'
        folder_picture.mkdir(exist_ok=True)
        (self.folder / 'probed.bmp').mkdir(exist_ok=True)
        return [
            ('zero-byte bmp', self.write('empty.bmp', b''), True),
            ('zero-byte gif', self.write('empty.gif', b''), True),
            ('zero-byte, no extension', self.write('nothing', b''), True),
            ('truncated bmp', self.write('short.bmp', bmp(640, 480)[:2000]), True),
            ('truncated gif', self.write('short.gif', gif_bytes[:40]), None),
            ('truncated jpeg', self.write('short.jpg', jpeg_bytes[:len(jpeg_bytes) // 3]), None),
            ('random bytes as bmp', self.write('noise.bmp', rnd.randbytes(5000)), True),
            ('random bytes as jpeg', self.write('noise.jpg', rnd.randbytes(5000)), True),
            ('BM and random bytes', self.write('bm-noise.bmp', b'BM' + rnd.randbytes(3000)), True),
            ('bmp named gif', self.write('really-bmp.gif', bmp(160, 120)), False),
            ('gif named bmp', self.write('really-gif.bmp', gif_bytes), True),
            ('jpeg named gif', self.write('really-jpeg.gif', jpeg_bytes), False),
            ('bmp declaring 30000 x 30000', self.write('huge.bmp', bmp(30000, 30000, pixels=b'\0' * 4096)), True),
            ('bmp declaring a negative width', self.write('negative.bmp', bmp(-5, 10, pixels=b'\0' * 256)), True),
            ('gif on a 65535 x 65535 screen', self.write('huge-screen.gif', huge_screen_gif), None),
            ('gif without a colour table', self.write('no-colours.gif', no_colours), True),
            ('gif whose frame lies outside its screen', self.write('outside.gif', outside_screen), True),
            ('gif cut inside its picture data', self.write('cut-data.gif', cut_in_data), True),
            ('jpeg declaring 65500 x 65500', self.write('huge.jpg', bytes(huge_jpeg)), None),
            ('a folder named .bmp', folder_picture, True),
            ('no extension, a folder found by the probe', self.folder / 'probed', True),
            ('missing file', self.folder / 'not-there.gif', True),
        ]


class PictureCase(ClockTestCase):
    def setUp(self):
        super().setUp()
        self.corpus = Corpus(tempfile.mkdtemp(prefix='velquin-corpus-'))
        self.addCleanup(shutil.rmtree, self.corpus.folder, True)

    def message_boxes(self, timeout=0.0):
        return message_boxes(timeout)

    def dismiss(self, box):
        if not dismiss_message(box):
            self.fail('the message box did not close')
        # What the clock does once the box is closed is done (when its window is up).
        settle()

    def start_expecting(self, refused, **kwargs):
        """Starts the clock; answers whether it said the picture cannot be read."""
        for earlier in self.clocks:
            earlier.kill()  # a case of the table that failed halfway leaves its clock behind
        clock = Clock(**kwargs)
        self.clocks.append(clock)
        clock.start(wait=False)
        said = False
        for _ in range(150):
            if self.message_boxes():
                said = True
                break
            if clock.info() and clock.info()['visible']:
                break
            self.assertTrue(clock.running(), 'the clock ended during its start')
            time.sleep(0.1)
        if said:
            self.dismiss(self.message_boxes()[0])
        clock.wait_visible()
        if refused is not None:
            self.assertEqual(said, refused)
        return clock, said

    def assert_running(self, clock, composed, name='tick'):
        """Alive and answering, and the time on screen moves on: over the picture when one is
        held (composed), else over the default picture or black."""
        self.assertTrue(clock.running())
        self.assertEqual(probe('send-command', 0), ['ok'])  # the window procedure still answers
        self.assertTrue(settle())
        ox, oy = clock.client_origin()
        area = (ox + TIME_TEXT[0], oy + TIME_TEXT[1], ox + TIME_TEXT[2], oy + TIME_TEXT[3])
        shot = 'reliability-' + ''.join(c if c.isalnum() else '-' for c in name)
        crop = (ox, oy, ox + CLIENT_SIZE[0], oy + CLIENT_SIZE[1])
        first = screenshot(shot + '-1', crop=crop).region(*area)
        later = lambda: screenshot(shot + '-2', crop=crop).region(*area)
        # Within the 1.1 s that hold a change of the second.
        self.assertTrue(wait_for(lambda: later() != first, 1.1, every=0.1),
                        'the time on screen stood still' + ('' if composed else ' with no picture'))


class Holders:
    """Things named as pictures whose other end a holder keeps open, still and silent, until
    the case ends: a read from any of them waits for as long as the holder likes."""

    def __init__(self, case, folder):
        self.case, self.folder = case, Path(folder)

    def closing(self, fd):
        self.case.addCleanup(os.close, fd)
        return fd

    def serial_port(self):
        # Where the machine has a serial port, the prefix maps COM1 to it (a read waits for a byte).
        target = Path(os.environ['WINEPREFIX']) / 'dosdevices' / 'com1'
        return target.exists()

    def terminal(self):
        master, slave = os.openpty()
        self.closing(master)
        self.closing(slave)
        return windows_path(os.ttyname(slave))

    def fifo(self, name):
        path = self.folder / name
        os.mkfifo(path)
        self.closing(os.open(path, os.O_RDWR))  # a writer that never writes; opening it so does not wait
        return windows_path(path)

    def silent_pipe(self, name):
        path = '\\\\.\\pipe\\' + name
        server = subprocess.Popen(['wine', str(PROBE), 'silent-pipe', path, '300000'], stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=wine_env())
        self.case.addCleanup(server.stdout.close)
        self.case.addCleanup(server.wait, 30)
        self.case.addCleanup(server.kill)
        self.case.assertEqual(server.stdout.readline().decode().strip(), 'ok')
        return path

    def cases(self):
        """(name, stored path); None where this machine has no such thing."""
        port = self.serial_port()
        return [
            ('a serial port', 'COM1' if port else None),
            ('a serial port by its device path', '\\\\.\\COM1' if port else None),
            ('a serial port under a picture name', 'COM1.bmp' if port else None),
            ('a terminal that nobody types into', self.terminal()),
            ('a FIFO held by an idle writer', self.fifo('idle.gif')),
            ('a named pipe of a server that sends nothing', self.silent_pipe('velquin-silent')),
        ]
