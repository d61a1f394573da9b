"""Picture files made to lead the platform's readers past their data or to keep its decoder busy,
stored as the background of the real clock: each leaves a clock that comes up, says so where
it refuses the picture, and closes normally. And a picture another program is still writing,
shown like any other."""
import struct
import subprocess
import time
import unittest

from clockrig import (BACKGROUND_POINT, PROBE, UNREADABLE, Clock, ClockTestCase, client_rect, close_to, dialog_lines,
                      jpeg_claiming, key, own_clock_pids, probe, proc_status, screenshot, wait_for_dialog_lines,
                      wine_env)

FILL = (0xC0, 0x60, 0x20)


def core_header_bmp():
    """A core-header BMP of 8 x 65,535 pixels at 24 bits holding one row: its unsigned height
    read as signed is a single row upwards."""
    return (struct.pack('<2sIHHI', b'BM', 26 + 24, 0, 0, 26) + struct.pack('<IHHHH', 12, 8, 0xFFFF, 1, 24)
            + bytes(24))


def rle8_without_offset(size=4096):
    """An 8-bit run-length BMP with a pixel offset of 0, so that its pixels start behind a colour
    table it does not hold, ending at a page's end, its runs never ending the picture."""
    head = (struct.pack('<2sIHHI', b'BM', size, 0, 0, 0)
            + struct.pack('<IiiHHIIiiII', 40, 16, 16, 1, 8, 1, size - 54, 0, 0, 0, 0))
    return head + (b'\x01\x05' * size)[:size - len(head)]


def icon_past_the_end():
    """An icon whose one entry is 0x80000100 bytes at 0x80000000: 0x100 in 32-bit sums."""
    return (bytes([0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0]) + struct.pack('<II', 0x80000100, 0x80000000)
            + bytes(0x100))


def gif_with_a_long_control(folder, extra):
    """A 110 x 110 GIF of one colour whose see-through graphic control extension carries about
    `extra` bytes of further sub-blocks after its own."""
    small = folder / 'small.gif'
    subprocess.run(['convert', '-size', '110x110', 'xc:#%02X%02X%02X' % FILL, str(small)], check=True, timeout=60)
    body = small.read_bytes()
    screen_end = 13 + (3 << ((body[10] & 7) + 1) if body[10] & 0x80 else 0)
    rest = body[screen_end:]
    if rest[:3] == b'\x21\xf9\x04':
        rest = rest[8:]
    # The last colour of the table, which the fill does not use, is the see-through one.
    unused = (1 << ((body[10] & 7) + 1)) - 1
    control = b'\x21\xf9\x04\x01\x00\x00' + bytes([unused]) + (b'\xff' + bytes(255)) * (extra // 256) + b'\x00'
    return body[:screen_end] + control + rest


class HostilePictures(ClockTestCase):
    def start_on(self, folder, name, data):
        if data is not None:
            (folder / name).write_bytes(data)
        self.assertEqual(probe('reg-set-sz', 'Background', 'File', name), ['ok'])
        clock = Clock(folder=folder)
        self.clocks.append(clock)
        clock.start(wait=False)
        return clock

    def test_refused_files_bring_the_message_and_a_clock_that_closes(self):
        cases = [('core.bmp', core_header_bmp()), ('core.jpg', core_header_bmp()),
                 ('rle.bmp', rle8_without_offset()), ('icon.jpg', icon_past_the_end())]
        folder = self.run_folder_copy(with_sound=False)
        for name, data in cases:
            with self.subTest(name=name):
                self.end_clocks()
                clock = self.start_on(folder, name, data)
                boxes = wait_for_dialog_lines()
                self.assertEqual(len(boxes), 1, f'no message; the clock {"runs" if clock.running() else "ended"}')
                self.assertIn(f'[Static]{UNREADABLE} ', boxes[0].split(' children=', 1)[1] + ' ')
                screenshot(f'hostile-{name}-message')
                key('Return')
                clock.wait_visible()
                self.assertEqual(dialog_lines(), [])
                self.assertEqual(clock.close(), 0)

    def time_to_message(self, folder, name, data):
        """Seconds from the start to the message, and the clock's peak resident size (kB) then."""
        started = time.monotonic()
        clock = self.start_on(folder, name, data)
        boxes = wait_for_dialog_lines()
        seconds = time.monotonic() - started
        self.assertEqual(len(boxes), 1, f'no message for {name}')
        peak = proc_status(own_clock_pids()[0])['VmHWM']
        key('Return')
        clock.wait_visible()
        self.assertEqual(clock.close(), 0)
        return seconds, peak

    def test_a_small_jpeg_claiming_10000_by_10000_pixels_is_refused_as_soon_as_a_missing_one(self):
        """It once took the decoder 1 GB and 3 s to make a grey picture of it."""
        folder = self.run_folder_copy(with_sound=False)
        claim = jpeg_claiming(folder, 10000, 10000)
        self.assertLess(len(claim), 16 * 1024)
        missing_seconds, missing_peak = self.time_to_message(folder, 'missing.jpg', None)
        claim_seconds, claim_peak = self.time_to_message(folder, 'claim.jpg', claim)
        print(f'to the message: missing {missing_seconds:.2f} s, {missing_peak / 1024:.1f} MB; '
              f'claim {claim_seconds:.2f} s, {claim_peak / 1024:.1f} MB')
        self.assertLess(claim_seconds, missing_seconds + 1)
        self.assertLess(claim_peak, missing_peak + 16 * 1024)

    def test_a_see_through_control_of_60_mb_of_sub_blocks_is_shown_at_once(self):
        """Its sub-blocks after the first once went to the decoder: 43 s and 220 MB for 64 MB."""
        folder = self.run_folder_copy(with_sound=False)
        # The clock's own peak on its default picture, against which this one's is measured.
        clock = self.start_on(folder, 'bgimage.bmp', (folder / 'bgimage.bmp').read_bytes())
        clock.wait_visible()
        normal = proc_status(own_clock_pids()[0])['VmHWM']
        self.assertEqual(clock.close(), 0)

        extra = 60 * 1024 * 1024
        data = gif_with_a_long_control(folder, extra)
        clock = self.start_on(folder, 'long.gif', data)
        clock.wait_visible(timeout_ms=20000)
        peak = proc_status(own_clock_pids()[0])['VmHWM']
        self.assertEqual(dialog_lines(), [])
        ox, oy = clock.client_origin()
        shot = screenshot('hostile-long-control', crop=client_rect((ox, oy)))
        seen = shot.pixel(ox + BACKGROUND_POINT[0], oy + BACKGROUND_POINT[1])
        self.assertTrue(close_to(seen, FILL), seen)
        # Beside its file the decoder is given the client's pixels: far less than the file again.
        self.assertLess((peak - normal) * 1024, 1.5 * len(data), (peak, normal))
        self.assertEqual(clock.close(timeout=20), 0)


    def test_a_picture_another_program_is_writing_is_shown(self):
        folder = self.run_folder_copy(with_sound=False)
        path = folder / 'snapshot.jpg'
        subprocess.run(['convert', '-size', '110x110', 'xc:#%02X%02X%02X' % FILL, str(path)], check=True, timeout=60)
        holder = subprocess.Popen(['wine', str(PROBE), 'write-hold', 'Z:' + str(path).replace('/', '\\'), '120000'],
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                  env=wine_env())
        self.addCleanup(holder.stdout.close)
        self.addCleanup(holder.wait, 30)
        self.addCleanup(holder.kill)
        self.assertEqual(holder.stdout.readline().decode().strip(), 'ok')

        clock = self.start_on(folder, 'snapshot.jpg', None)
        clock.wait_visible()
        self.assertEqual(dialog_lines(), [])
        ox, oy = clock.client_origin()
        shot = screenshot('hostile-written-meanwhile', crop=client_rect((ox, oy)))
        seen = shot.pixel(ox + BACKGROUND_POINT[0], oy + BACKGROUND_POINT[1])
        self.assertTrue(close_to(seen, FILL, 40), seen)
        self.assertEqual(clock.close(), 0)


if __name__ == '__main__':
    unittest.main()
