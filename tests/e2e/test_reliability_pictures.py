"""The real clock on unreadable pictures at start: a corpus of bad (and some merely odd) files
as the stored background, its default picture replaced by bad files, stored paths at the
buffer's limit, and things named as pictures that a read waits on for ever or that are far
larger than any picture. The clock never falls over and runs on."""
import shutil
import struct
import tempfile
import time
import unittest
from pathlib import Path

from clockrig import (FILE_LIMIT, MAX_PICTURE_FILE, REG_SZ, RUN_DIR, Holders, PictureCase, bmp, pick, probe,
                      proc_status, windows_path)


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


if __name__ == '__main__':
    unittest.main()
