"""The real clock starting on a stored picture whose header fields another program rewrites all
the while: whatever the file says when, every start comes up (with the picture or with the
message), takes no more memory than a picture may cost, and closes normally."""
import os
import struct
import threading
import time
import unittest

from clockrig import (FULL, MAX_PICTURE_FILE, Clock, ClockTestCase, dismiss_message, jpeg_claiming, message_boxes,
                      own_clock_pids, probe, proc_status, rle8)

STARTS = 100 if FULL else 30


class Rewriter:
    """Writes each of `versions` (offset, bytes) over the file in turn until stopped, as
    another program rewriting the header in place."""

    def __init__(self, path, versions):
        self.path, self.versions = path, versions
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)

    def run(self):
        fd = os.open(self.path, os.O_WRONLY)
        try:
            while not self.stopping.is_set():
                for at, data in self.versions:
                    os.pwrite(fd, data, at)
                    time.sleep(0.0005)
        finally:
            os.close(fd)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stopping.set()
        self.thread.join(10)


class PictureRaces(ClockTestCase):
    def start_once(self, folder, name):
        """Starts the clock on the stored name and waits for the window or the message; returns
        the peak resident size (kB) then and whether the message came."""
        clock = Clock(folder=folder)
        self.clocks.append(clock)
        clock.start(wait=False)
        message = False
        for _ in range(600):
            if not clock.running():
                break
            if probe('windows', '#32770')[:-1]:
                message = True
                break
            if (clock.info() or {}).get('visible'):
                break
            time.sleep(0.05)
        if not clock.running():
            self.fail(f'the clock ended with {clock.wait()}')
        peak = proc_status(own_clock_pids()[0])['VmHWM']
        if message:
            boxes = message_boxes(5.0)
            self.assertTrue(boxes and dismiss_message(boxes[0]), 'the message box did not close')
        clock.wait_visible()
        self.assertEqual(clock.close(), 0)
        self.clocks.remove(clock)
        return peak, message

    def race(self, name, data, versions):
        folder = self.run_folder_copy(with_sound=False)
        self.assertEqual(probe('reg-set-sz', 'Background', 'File', 'bgimage.bmp'), ['ok'])
        normal, _ = self.start_once(folder, 'bgimage.bmp')
        (folder / name).write_bytes(data)
        self.assertEqual(probe('reg-set-sz', 'Background', 'File', name), ['ok'])
        shown = refused = 0
        with Rewriter(folder / name, versions):
            for start in range(STARTS):
                with self.subTest(start=start):
                    peak, message = self.start_once(folder, name)
                    refused, shown = refused + message, shown + (not message)
                    self.assertLess((peak - normal) * 1024, MAX_PICTURE_FILE, f'peak {peak} kB, alone {normal} kB')
        print(f'{name}: {STARTS} starts, {shown} shown, {refused} refused')

    def test_a_run_length_bmp_whose_size_fields_change_while_the_clock_starts(self):
        """Its image size once reached the platform's loader, which opened the file again and
        faulted; its width and height say 110 or 10,000."""
        data = rle8(110, 110)
        real = struct.unpack_from('<I', data, 34)[0]
        versions = [(34, struct.pack('<I', 0x7FFFFFF0)), (18, struct.pack('<ii', 10000, 10000)),
                    (34, struct.pack('<I', real)), (18, struct.pack('<ii', 110, 110))]
        self.race('race.BMP', data, versions)

    def test_a_jpeg_whose_frame_header_changes_while_the_clock_starts(self):
        """Its frame header lies past the first bytes, where the decoder once read it again."""
        folder = self.run_folder_copy(with_sound=False)
        data = jpeg_claiming(folder, 110, 110)
        at = 2
        while data[at + 1] not in (0xC0, 0xC1, 0xC2):
            at += 2 + struct.unpack_from('>H', data, at + 2)[0]
        self.assertGreater(at, 54)
        versions = [(at + 5, struct.pack('>HH', 10000, 10000)), (at + 5, struct.pack('>HH', 110, 110))]
        self.race('race.jpg', data, versions)


if __name__ == '__main__':
    unittest.main()
