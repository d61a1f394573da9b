"""The real clock on what users and other programs leave for it: unreadable pictures at start
and through the background chooser, registry values of every wrong kind, a settings tree it
cannot make or change, hard kills right after settings changes, broken voice clips in the
middle of a sentence, and no voice folder at all. The clock never falls over and runs on."""
import os
import random
import shutil
import struct
import subprocess
import tempfile
import time
import unittest
import zlib
from pathlib import Path

from clockrig import (PROBE, RUN_DIR, WS_CAPTION, WS_DLGFRAME, WS_EX_TOPMOST, Clock, ClockTestCase, click, clock_handles,
                      key, pointer_to, probe, proc_status, wine_env, reg_dword, reg_get, reg_string, screenshot, windows_of_class, xdotool)
from test_choosers import ChooserCase
from clockrig import LocalClock, VoiceTestCase, pcm_of

DIALOG_CLASS = '#32770'
UNREADABLE = 'ファイルが読めません'
BUTTON_POINT = (94, 99)
TIME_TEXT = (8, 92, 80, 108)  # the digital face's time, client coordinates
REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_DWORD_BIG_ENDIAN, REG_MULTI_SZ, REG_QWORD = 1, 2, 3, 4, 5, 7, 11
CLOCK_TYPE, TOP_MOST, TITLE_BAR = 40002, 40003, 40007
FILE_LIMIT = 1024  # the clock's path buffer, terminator included
# The default run takes a few cases of each table; scripts/soak.sh runs them all.
FULL = os.environ.get('VELQUIN_RELIABILITY_FULL') == '1'


def pick(cases, quick):
    """All cases in the full run, else those named in quick (the first field names a case)."""
    return list(cases) if FULL else [c for c in cases if c[0] in quick]



def windows_path(path):
    return 'Z:' + str(path).replace('/', '\\')


def bmp(width, height, bits=24, pixels=None):
    """A BMP file whose header declares width x height; pixels as given (default: all)."""
    stride = (width * bits + 31) // 32 * 4
    palette = b''.join(bytes((i, i, i, 0)) for i in range(1 << bits)) if bits <= 8 else b''
    offset = 14 + 40 + len(palette)
    if pixels is None:
        pixels = bytes((x * 7 + y * 3) & 0xFF for y in range(height) for x in range(stride))
    header = struct.pack('<2sIHHI', b'BM', offset + abs(stride) * height, 0, 0, offset)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, bits, 0, abs(stride) * height, 0, 0, 0, 0)
    return header + info + palette + pixels


def convert(args, path):
    subprocess.run(['convert', *args, str(path)], check=True, timeout=60)
    return path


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
        deadline = time.time() + timeout
        while True:
            boxes = [w for w in windows_of_class(DIALOG_CLASS) if UNREADABLE in w.get('children', '')]
            if boxes or time.time() >= deadline:
                return boxes
            time.sleep(0.1)

    def dismiss(self, box):
        left, top, right, _ = box['rect']
        pointer_to((left + right) // 2, top + 8)
        key('Return')
        for _ in range(50):
            if not self.message_boxes():
                return
            time.sleep(0.1)
        self.fail('the message box did not close')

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
        ox, oy = clock.client_origin()
        area = (ox + TIME_TEXT[0], oy + TIME_TEXT[1], ox + TIME_TEXT[2], oy + TIME_TEXT[3])
        shot = 'reliability-' + ''.join(c if c.isalnum() else '-' for c in name)
        first = screenshot(shot + '-1', crop=(ox, oy, ox + 110, oy + 110)).region(*area)
        time.sleep(1.1)
        second = screenshot(shot + '-2', crop=(ox, oy, ox + 110, oy + 110)).region(*area)
        self.assertTrue(first != second, 'the time on screen stood still' + ('' if composed else ' with no picture'))


class BadPicturesAtStart(PictureCase):
    def test_corpus_as_the_stored_background(self):
        quick = {'zero-byte gif', 'truncated bmp', 'bmp named gif', 'bmp declaring 30000 x 30000',
                 'a folder named .bmp', 'gif without a colour table', 'gif whose frame lies outside its screen'}
        for name, path, refused in pick(self.corpus.cases(), quick):
            with self.subTest(picture=name):
                probe('reg-clear')
                self.assertEqual(probe('reg-set-sz', 'Background', 'File', windows_path(path)), ['ok'])
                clock, said = self.start_expecting(refused)
                self.assert_running(clock, composed=not said, name=name)
                self.assertEqual(clock.close(), 0)

    def test_default_picture_replaced_by_bad_files(self):
        folder = Path(tempfile.mkdtemp(prefix='velquin-run-'))
        self.addCleanup(shutil.rmtree, folder, True)
        shutil.copy2(RUN_DIR / 'VELQUIN.exe', folder)
        good = (RUN_DIR / 'bgimage.bmp').read_bytes()
        target = folder / 'bgimage.bmp'
        replacements = [('zero bytes', lambda: target.write_bytes(b'')),
                        ('cut in half', lambda: target.write_bytes(good[:len(good) // 2])),
                        ('a folder', lambda: target.mkdir()),
                        ('a GIF inside', lambda: shutil.copy2(self.corpus.good_gif('g.gif'), target))]
        for name, make in pick(replacements, {'cut in half', 'a folder'}):
            with self.subTest(bgimage=name):
                if target.is_dir():
                    target.rmdir()
                elif target.exists():
                    target.unlink()
                make()
                probe('reg-clear')
                clock, said = self.start_expecting(True, folder=folder)
                self.assert_running(clock, composed=False)
                self.assertEqual(clock.close(), 0)

    def test_stored_paths_at_the_buffers_limit(self):
        # The longest text that fits with its terminator is used (and cannot be read); one byte
        # more and the default picture is used instead.
        stem = windows_path(self.corpus.folder) + '\\'
        for length, refused in [(FILE_LIMIT - 1, True), (FILE_LIMIT, False), (FILE_LIMIT + 200, False)]:
            with self.subTest(length=length):
                probe('reg-clear')
                text = (stem + 'p' * length)[:length]
                self.assertEqual(probe('reg-set', 'Background', 'File', REG_SZ, text.encode().hex()), ['ok'])
                clock, said = self.start_expecting(refused)
                self.assert_running(clock, composed=not said)
                self.assertEqual(clock.close(), 0)


MAX_PICTURE_FILE = 64 * 1024 * 1024  # the clock's limit for a picture file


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


class StoredFilesThatHold(PictureCase):
    """Background\\File naming something a read can wait on for ever, or a file far larger than
    any picture: refused at once with the message, the window then shown as for a missing
    picture, and nothing read that a limit did not bound first."""

    def start_refused(self, path):
        probe('reg-clear')
        self.assertEqual(probe('reg-set-sz', 'Background', 'File', path), ['ok'])
        started = time.time()
        clock, said = self.start_expecting(True)
        print(f'{path}: refused after {time.time() - started:.1f} s')
        return clock

    def test_devices_fifos_and_pipes_whose_other_end_keeps_still(self):
        for name, path in Holders(self, self.corpus.folder).cases():
            with self.subTest(stored=name):
                if path is None:
                    self.skipTest('no serial port here')
                clock = self.start_refused(path)
                self.assert_running(clock, composed=False, name=name)
                self.assertEqual(clock.close(), 0)

    def test_a_file_larger_than_any_picture_is_refused_unread(self):
        # Sparse files of four times the limit: zeros, or BMP headers declaring pixels enough to
        # fill them (the platform's loader and the top-down reader would take them whole).
        size = 4 * MAX_PICTURE_FILE
        width = 9000
        rows = (size - 54) // (width * 3)
        bottom_up = bmp(width, rows, pixels=b'')
        top_down = bottom_up[:22] + struct.pack('<i', -rows) + bottom_up[26:]
        files = {'huge.jpg': b'', 'huge.gif': b'GIF89a', 'huge.bmp': bottom_up, 'huge-top-down.bmp': top_down}
        # The peak resident size of a clock on its own picture, then on each huge file.
        normal = self.start_clock()
        baseline = proc_status(normal.pid())['VmHWM']
        self.assertEqual(normal.close(), 0)
        for name, head in files.items():
            with open(self.corpus.folder / name, 'wb') as sparse:
                sparse.write(head)
                sparse.truncate(size)
        # The last one has no extension: the probe finds the BMP.
        for name in [*files, 'huge']:
            with self.subTest(picture=name):
                clock = self.start_refused(windows_path(self.corpus.folder / name))
                grown = proc_status(clock.pid())['VmHWM'] - baseline
                print(f'{name}: peak resident size {grown / 1024:+.1f} MB against the clock on its own picture')
                self.assertLess(grown * 1024, MAX_PICTURE_FILE, 'the file was read into memory')
                self.assertEqual(clock.close(), 0)


class BadPicturesChosen(PictureCase, ChooserCase):
    """Through the menu's 背景CG変更 and the file dialog, typed as a user would."""

    def choose(self, clock, path, typing_delay=12):
        dialog = self.open_file_dialog(clock)
        xdotool('type', '--delay', typing_delay, path)
        key('Return')
        time.sleep(1.0)
        return dialog

    def test_corpus_through_the_file_dialog(self):
        good = self.corpus.good_gif('good.gif', '#20C060')
        probe('reg-set-sz', 'Background', 'File', windows_path(good))
        clock = self.start_clock()
        # Files only: the dialog itself turns away names of folders and of missing files.
        quick = {'zero-byte bmp', 'random bytes as bmp', 'gif named bmp', 'truncated jpeg', 'gif without a colour table',
                 'gif cut inside its picture data'}
        chosen = [c for c in pick(self.corpus.cases(), quick) if c[2] is not False and c[1].is_file()]
        current = good
        for name, path, refused in chosen:
            with self.subTest(picture=name):
                self.choose(clock, windows_path(path))
                boxes = self.message_boxes(timeout=3.0 if refused else 1.0)
                if refused is not None:
                    self.assertEqual(len(boxes), 1 if refused else 0, f'message for {name}: {boxes}')
                if boxes:
                    self.dismiss(boxes[0])
                else:
                    current = path
                # An unreadable choice is not stored; a readable one is.
                self.assertEqual(reg_string('Background', 'File'), windows_path(current))
                self.assertEqual(windows_of_class(DIALOG_CLASS), [])
                self.assert_running(clock, composed=True)
        # A folder typed into the dialog opens the folder; Escape leaves the clock as it was.
        self.choose(clock, windows_path(self.corpus.folder / 'folder.bmp'))
        self.assertEqual(len(windows_of_class(DIALOG_CLASS)), 1)
        key('Escape')
        self.wait_dialog(present=False)
        self.assert_running(clock, composed=True)
        self.assertEqual(clock.close(), 0)

    def test_devices_fifos_and_pipes_through_the_file_dialog(self):
        good = self.corpus.good_gif('good.gif', '#20C060')
        probe('reg-set-sz', 'Background', 'File', windows_path(good))
        clock = self.start_clock()
        handed_over = []
        for name, path in Holders(self, self.corpus.folder).cases():
            with self.subTest(chosen=name):
                if path is None:
                    self.skipTest('no serial port here')
                self.choose(clock, path)
                # The dialog turns some names away itself (a box of its own over it); what it
                # hands over, the clock refuses at once.
                boxes = self.message_boxes(timeout=3.0)
                dialogs = windows_of_class(DIALOG_CLASS)
                self.assertTrue(boxes or len(dialogs) > 1, f'no answer to {path} within 3 s: {dialogs}')
                if boxes:
                    handed_over.append(name)
                    self.dismiss(boxes[0])
                while windows_of_class(DIALOG_CLASS):
                    left, top, right, _ = windows_of_class(DIALOG_CLASS)[0]['rect']
                    pointer_to((left + right) // 2, top + 8)
                    key('Escape')
                    time.sleep(0.5)
                self.assertEqual(reg_string('Background', 'File'), windows_path(good))
                self.assert_running(clock, composed=True, name='chosen ' + name)
        print('handed over by the file dialog:', handed_over)
        self.assertIn('a FIFO held by an idle writer', handed_over)
        self.assertEqual(clock.close(), 0)

    # Wine's file dialog overflows a buffer of MAX_PATH characters on its stack when the typed
    # name, with the folder it is typed in, is longer than that (seen here from 259 characters
    # on: "Unhandled page fault on execute access to 00710071"), and the clock's process dies
    # with it. The clock cannot reach inside the dialog; this case shows the fault.
    @unittest.skipUnless(FULL, 'typing a name of a thousand characters takes half a minute')
    @unittest.expectedFailure
    def test_a_path_longer_than_the_buffer(self):
        clock = self.start_clock()
        self.choose(clock, 'Z:\\' + 'q' * (FILE_LIMIT + 20) + '.bmp', typing_delay=3)
        for box in self.message_boxes(timeout=1.0):
            self.dismiss(box)
        if windows_of_class(DIALOG_CLASS):
            key('Escape')
            time.sleep(0.5)
        for box in windows_of_class(DIALOG_CLASS):
            left, top, right, _ = box['rect']
            pointer_to((left + right) // 2, top + 8)
            key('Escape')
        self.wait_dialog(present=False)
        self.assertEqual(reg_get('Background', 'File'), None)
        self.assert_running(clock, composed=True)
        self.assertEqual(clock.close(), 0)


class BadSettings(ClockTestCase):
    DWORDS = [('Option', 'ClockType'), ('Option', 'HideTitleBar'), ('Option', 'TopMost'),
              ('Window', 'X'), ('Window', 'Y')]
    # Each form is given to every DWORD value at once (the data says "on" or a far position
    # where a DWORD reader would take it).
    DWORD_FORMS = [('text', REG_SZ, b'1\0'), ('expandable text', REG_EXPAND_SZ, b'1\0'),
                   ('4 bytes of binary', REG_BINARY, b'\x01\0\0\0'), ('big-endian', REG_DWORD_BIG_ENDIAN, b'\0\0\0\x01'),
                   ('qword', REG_QWORD, b'\x01\0\0\0\0\0\0\0'), ('2-byte dword', REG_DWORD, b'\x01\0'),
                   ('0-byte dword', REG_DWORD, b''), ('8-byte dword', REG_DWORD, b'\x01\0\0\0\x01\0\0\0'),
                   ('multi text', REG_MULTI_SZ, b'1\0\0')]
    FILE_FORMS = [('expandable text', REG_EXPAND_SZ, b'nothing.gif\0'), ('binary', REG_BINARY, b'nothing.gif'),
                  ('dword', REG_DWORD, b'\x01\0\0\0'), ('multi text', REG_MULTI_SZ, b'nothing.gif\0\0'),
                  ('1024 bytes, no terminator', REG_SZ, b'x' * FILE_LIMIT),
                  ('4000 bytes', REG_SZ, b'x' * 3999 + b'\0')]

    def assert_defaults(self, clock):
        """Digital face, caption, not top-most, centred, default picture: and the switches work."""
        info = clock.info()
        self.assertEqual(info['style'] & WS_CAPTION, WS_CAPTION)
        self.assertEqual(info['exstyle'] & WS_EX_TOPMOST, 0)
        width = info['rect'][2] - info['rect'][0]
        height = info['rect'][3] - info['rect'][1]
        self.assertEqual(info['rect'][:2], ((1024 - width) // 2, (768 - height) // 2))
        self.assertEqual(windows_of_class(DIALOG_CLASS), [])
        # From the default 0 the face switch gives 1.
        self.assertEqual(probe('send-command', CLOCK_TYPE), ['ok'])
        self.assertEqual(reg_dword('Option', 'ClockType'), 1)

    def test_values_of_every_wrong_type_and_size(self):
        forms = [(name, [(key_, value, kind, data) for key_, value in self.DWORDS]) for name, kind, data in
                 self.DWORD_FORMS]
        forms += [(f'File as {name}', [('Background', 'File', kind, data)]) for name, kind, data in self.FILE_FORMS]
        quick = {'big-endian', '2-byte dword', '8-byte dword', 'File as binary', 'File as 1024 bytes, no terminator'}
        for name, values in pick(forms, quick):
            with self.subTest(form=name):
                probe('reg-clear')
                for key_, value, kind, data in values:
                    self.assertEqual(probe('reg-set', key_, value, kind, data.hex()), ['ok'])
                clock = self.start_clock()
                self.assert_defaults(clock)
                self.assertEqual(clock.close(), 0)

    def test_tree_that_cannot_be_made_or_changed(self):
        # volatile: the maker's key is volatile, so the clock's own keys cannot be made under it.
        # read-only: every key is there, but its access list lets nobody change it.
        for form in ['volatile', 'read-only']:
            with self.subTest(tree=form):
                probe('reg-clear')
                self.assertEqual(probe('reg-hostile', form), ['ok'])
                clock = self.start_clock()
                info = clock.info()
                self.assertEqual(info['style'] & WS_CAPTION, WS_CAPTION)
                self.assertEqual(windows_of_class(DIALOG_CLASS), [])
                # The switches still work on the window; nothing is stored.
                self.assertEqual(probe('send-command', TITLE_BAR), ['ok'])
                self.assertEqual(clock.info()['style'] & WS_DLGFRAME, 0)
                self.assertEqual(probe('send-command', TITLE_BAR), ['ok'])
                self.assertEqual(probe('send-command', CLOCK_TYPE), ['ok'])
                self.assertEqual(reg_get('Option', 'ClockType'), None)
                self.assertEqual(reg_get('Option', 'HideTitleBar'), None)
                ox, oy = clock.client_origin()
                first = screenshot(f'reliability-{form}-1').region(ox, oy, ox + 110, oy + 110)
                time.sleep(1.1)
                second = screenshot(f'reliability-{form}-2').region(ox, oy, ox + 110, oy + 110)
                self.assertTrue(first != second, 'the face stood still')
                self.assertEqual(clock.close(), 0)
                self.assertEqual(reg_get('Window', 'X'), None)
        probe('reg-clear')


def hard_kill_rounds(case, rounds, seed):
    """Switches through the menu's commands, each handled before the next, then SIGKILL at a
    random moment; the next start must find every switch stored and apply it."""
    rnd = random.Random(seed)
    state = {CLOCK_TYPE: None, TOP_MOST: None, TITLE_BAR: None}  # None: never stored
    names = {CLOCK_TYPE: 'ClockType', TOP_MOST: 'TopMost', TITLE_BAR: 'HideTitleBar'}
    probe('reg-clear')
    for round_ in range(rounds):
        clock = case.start_clock()
        # The window applies what was stored.
        info = clock.info()
        case.assertEqual((info['style'] & WS_DLGFRAME) == 0, bool(state[TITLE_BAR]), f'round {round_}')
        case.assertEqual(bool(info['exstyle'] & WS_EX_TOPMOST), bool(state[TOP_MOST]), f'round {round_}')
        for _ in range(rnd.randint(1, 4)):
            command = rnd.choice(list(state))
            case.assertEqual(probe('send-command', command), ['ok'])
            state[command] = 0 if state[command] else 1
        time.sleep(rnd.uniform(0.0, 0.5))
        clock.kill_hard()
        stored = {command: reg_dword('Option', names[command]) for command in state}
        case.assertEqual(stored, state, f'round {round_} (seed {seed})')
    return state


class HardKills(ClockTestCase):
    def test_every_switch_made_before_a_kill_is_stored(self):
        seed = int(os.environ.get('VELQUIN_SOAK_SEED', time.time()))
        print(f'hard kills: seed {seed}')
        hard_kill_rounds(self, rounds=25 if FULL else 3, seed=seed)


class VoiceCase(VoiceTestCase):
    def wait_quiet(self, at_least, timeout=40):
        # Broken clips make pauses of their own, so silence counts only after a longer while.
        return self.wait_for_sound(at_least, timeout, quiet=1.5)


def is_day_or_minute(name):
    """The clips of the days of the month (38_1日.wav) and of the minutes (125_01.wav)."""
    text = name[:-len('.wav')].partition('_')[2]
    return (text.endswith('日') and text[:-1].isdigit()) or (len(text) == 2 and text.isdigit())


class BrokenClips(VoiceCase):
    def test_a_missing_empty_or_damaged_clip_does_not_end_the_sentence(self):
        # Every day-of-month clip and every minute clip is broken, so both the greeting and the
        # time on a click lose a clip in the middle; what follows must still be played.
        rnd = random.Random(3)
        forms = {
            'missing': None,
            'empty': b'',
            'random bytes': rnd.randbytes(3000),
            'header declaring far more data than the file holds':
                b'RIFF' + struct.pack('<I', 0x7FFFFFF0) + b'WAVEfmt ' + struct.pack('<IHHIIHH', 16, 1, 1, 22050,
                                                                                    44100, 2, 16)
                + b'data' + struct.pack('<I', 0x7FFFFFD0) + rnd.randbytes(512),
            'a format no one plays':
                b'RIFF' + struct.pack('<I', 36 + 64) + b'WAVEfmt ' + struct.pack('<IHHIIHH', 16, 0x1234, 9, 1, 1, 0, 0)
                + b'data' + struct.pack('<I', 64) + bytes(64),
        }
        for name, data in pick(forms.items(), {'missing', 'header declaring far more data than the file holds'}):
            with self.subTest(clips=name):
                folder = self.run_folder_copy()
                sound = folder / 'sound'
                broken = [p for p in sound.iterdir() if is_day_or_minute(p.name)]
                self.assertEqual(len(broken), 31 + 60, sorted(p.name for p in broken))
                for path in broken:
                    if data is None:
                        path.unlink()
                    else:
                        path.write_bytes(data)
                if self.capture.exists():
                    self.capture.unlink()
                # At the half hour no hourly announcement joins in.
                clock = self.start_clock(folder=folder, home=self.home, tz=LocalClock(14).tz)
                # The greeting ends with the casual ending and the closing phrase.
                greeting = self.wait_quiet(1)
                ending = pcm_of(sound / '73_だよ.wav') + pcm_of(sound / '10_今日もよろしくおねがいします.wav')
                self.assertTrue(greeting.endswith(ending), f'the greeting stopped early ({len(greeting)} bytes)')
                ox, oy = clock.client_origin()
                click(ox + BUTTON_POINT[0], oy + BUTTON_POINT[1])
                said = self.wait_quiet(len(greeting) + 1)[len(greeting):]
                polite = pcm_of(sound / '72_です.wav')
                self.assertTrue(said.endswith(polite), f'the time stopped at the broken minute ({len(said)} bytes)')
                hours = [pcm_of(p) for p in sound.iterdir() if p.name.endswith('H.wav')]
                self.assertTrue(any(said.startswith(h) for h in hours), 'the hour was not said first')
                self.assertTrue(clock.running())
                self.assertEqual(clock.close(), 0)


class NoVoiceFolder(VoiceCase):
    def test_clock_runs_and_repaints_without_its_voice(self):
        folder = self.run_folder_copy(with_sound=False)
        clock = self.start_clock(folder=folder, home=self.home)
        time.sleep(1.5)
        baseline = clock_handles()
        ox, oy = clock.client_origin()
        area = (ox + TIME_TEXT[0], oy + TIME_TEXT[1], ox + TIME_TEXT[2], oy + TIME_TEXT[3])
        shots = []
        for i in range(4):
            click(ox + BUTTON_POINT[0], oy + BUTTON_POINT[1])
            pointer_to(1000, 750)
            time.sleep(0.6)
            shots.append(screenshot(f'reliability-no-voice-{i}').region(*area))
            time.sleep(0.6)
        self.assertEqual(len({tuple(shot) for shot in shots}), len(shots), 'the time on screen stood still')
        time.sleep(1.0)
        self.assertEqual(clock_handles()['thread_handles'], baseline['thread_handles'])
        self.assertEqual(self.captured(), b'', 'something was played without a voice folder')
        self.assertTrue(clock.running())
        self.assertEqual(clock.close(), 0)


if __name__ == '__main__':
    unittest.main()
