"""The background picture and the digital face on the real clock, a picture stored top row
first, pictures with Japanese names on every system code page, and the message about a
background that cannot be read."""
import struct
import subprocess
import unittest

from clockrig import (CLIENT_SIZE, CODE_PAGES, PICTURES, RUN_DIR, SETTING, TIME_TEXT, UNREADABLE, Clock,
                      ClockTestCase, LocalClock, at, bmp24_of, button_problem, client_rect, close_to, dialog_lines,
                      in_frame, key, picture, probe, read_bmp24, reg_set_string, reg_set_string_on_932, scaled_rect,
                      screenshot, unstretched, wait_for, wait_for_dialog_lines, windows_path)

WHITE, PALE_CYAN, AZURE = (0xFF, 0xFF, 0xFF), (0xA0, 0xFF, 0xFF), (0x00, 0x70, 0xFF)
# Rows of the client area that neither the texts nor the button reach.
FREE_ROWS = range(in_frame(28, 1), in_frame(86, 1))
FREE_POINTS = [(x, y) for y in FREE_ROWS for x in range(CLIENT_SIZE[0])]


# The quadrants of the pictures of every size, and where the stretched picture shows each.
TOP_LEFT, TOP_RIGHT, BOTTOM_LEFT, BOTTOM_RIGHT = (0xFF, 0, 0), (0, 0, 0xFF), (0xFF, 0xFF, 0), (0, 0xA0, 0)
QUADRANT_POINTS = [(at(20, 40), TOP_LEFT), (at(90, 40), TOP_RIGHT), (at(20, 75), BOTTOM_LEFT),
                   (at(90, 75), BOTTOM_RIGHT),
                   ((CLIENT_SIZE[0] - 1, CLIENT_SIZE[1] - 1), BOTTOM_RIGHT)]  # the far corner, beside the button


def quadrant_bmp(width, height):
    """A bottom-up 24-bit BMP of four coloured quadrants."""
    quadrants = ((TOP_LEFT, TOP_RIGHT), (BOTTOM_LEFT, BOTTOM_RIGHT))
    return bmp24_of(width, height, lambda x, y: quadrants[y >= height // 2][x >= width // 2])


def box_of(image, origin, colour, left, top, right, bottom):
    """Bounding box (in client coordinates) of the pixels of exactly that colour, or None."""
    ox, oy = origin
    found = [(x, y) for y in range(top, bottom) for x in range(left, right)
             if image.pixel(ox + x, oy + y) == colour]
    if not found:
        return None
    xs, ys = [p[0] for p in found], [p[1] for p in found]
    return min(xs), min(ys), max(xs), max(ys), len(found)


def shows_picture(test, shot, origin, path):
    """The picture file stretched over the client, unblended, where nothing is drawn over it."""
    ox, oy = origin
    width, height, pixel = read_bmp24(path)
    differing = unstretched(lambda x, y: shot.pixel(ox + x, oy + y), pixel, (width, height), CLIENT_SIZE, FREE_POINTS)
    test.assertEqual(differing, [])


class DefaultPicture(ClockTestCase):
    def test_window_shows_the_picture_and_the_current_time(self):
        # At the half hour of the afternoon the date and year stay as they are for the test.
        local = LocalClock(14)
        clock = self.start_clock(folder=self.run_folder_copy(), tz=local.tz)
        origin = clock.client_origin()
        ox, oy = origin
        first = screenshot('pictures-default', crop=client_rect(origin))
        now = local.now()

        # The 110 x 110 picture is copied pixel for pixel wherever nothing is drawn over it (at
        # 96 DPI; each pixel repeated on a larger client).
        width, height, _ = read_bmp24(RUN_DIR / 'bgimage.bmp')
        self.assertEqual((width, height), (110, 110))
        shows_picture(self, first, origin, RUN_DIR / 'bgimage.bmp')

        # The three texts in their colours, where the face puts them. Their left edges sit at
        # most a few pixels right of the text's corner (the glyphs' own margins).
        time_box = box_of(first, origin, WHITE, *scaled_rect(0, 86, 80, 110))
        year_box = box_of(first, origin, PALE_CYAN, *scaled_rect(0, 0, 60, 28))
        date_box = box_of(first, origin, AZURE, *scaled_rect(50, 0, 110, 28))
        for name, box in (('time', time_box), ('year', year_box), ('date', date_box)):
            self.assertIsNotNone(box, name)
            self.assertGreater(box[4], 15, name)
        self.assertTrue(in_frame(8) <= time_box[0] <= in_frame(11) and
                        in_frame(92, 1) <= time_box[1] <= in_frame(100, 1), time_box)
        self.assertTrue(in_frame(8) <= year_box[0] <= in_frame(11) and
                        in_frame(8, 1) <= year_box[1] <= in_frame(16, 1), year_box)
        date_text = f'{now.month}/{now.day}'
        date_left = 106 - 8 * len(date_text)
        self.assertTrue(in_frame(date_left) <= date_box[0] <= in_frame(date_left + 3), (date_text, date_box))
        # Each text has its black shadow one pixel right and down (a scaled pixel): below and
        # right of its ink the pixels are black, except where the text itself (or its smoothed
        # edge) lies.
        shadow = in_frame(1)
        for colour, box in ((WHITE, time_box), (PALE_CYAN, year_box), (AZURE, date_box)):
            ink = [(x, y) for y in range(box[1], box[3] + 1) for x in range(box[0], box[2] + 1)
                   if first.pixel(ox + x, oy + y) == colour]
            shadowed = sum(first.pixel(ox + x + shadow, oy + y + shadow) == (0, 0, 0) for x, y in ink)
            self.assertGreater(shadowed, len(ink) // 5, (colour, box))

        # The time goes on: a couple of seconds later the time text has changed, the year and
        # the date have not.
        def changed_time():
            later = screenshot('pictures-default-later')
            left, top, right, bottom = scaled_rect(0, 90, 80, 110)
            changed = any(first.pixel(ox + x, oy + y) != later.pixel(ox + x, oy + y)
                          for y in range(top, bottom) for x in range(left, right))
            return later if changed else None
        second = wait_for(changed_time, 2.2, every=0.1)
        self.assertIsNotNone(second, 'the time text did not change')
        self.assertEqual(box_of(second, origin, PALE_CYAN, *scaled_rect(0, 0, 60, 28)), year_box)
        self.assertEqual(clock.close(), 0)


class BackgroundSizes(ClockTestCase):
    def test_a_picture_of_any_size_fills_the_window_under_the_time_and_the_button(self):
        """On every screen, and in each picture format."""
        raised = picture(PICTURES / 'button_raised.bmp')
        local = LocalClock(14)
        cases = [('bmp', 8, 8), ('bmp', 64, 48), ('bmp', 100, 100), ('bmp', 109, 110), ('bmp', 110, 110),
                 ('bmp', 640, 480), ('gif', 110, 110), ('jpg', 110, 110)]
        for kind, width, height in cases:
            with self.subTest(kind=kind, size=(width, height)):
                for clock in self.clocks:
                    clock.kill()
                folder = self.run_folder_copy(with_background=False)
                name = f'size{width}x{height}.{kind}'
                (folder / 'quadrants.bmp').write_bytes(quadrant_bmp(width, height))
                if kind == 'bmp':
                    (folder / 'quadrants.bmp').rename(folder / name)
                else:
                    subprocess.run(['convert', str(folder / 'quadrants.bmp'), '-quality', '95', str(folder / name)],
                                   check=True, timeout=60)
                self.assertEqual(probe('reg-set-sz', 'Background', 'File', name), ['ok'])
                clock = self.start_clock(folder=folder, tz=local.tz)
                ox, oy = clock.client_origin()
                setting = f'-{SETTING}' if SETTING else ''
                shot = screenshot(f'pictures-{kind}-{width}x{height}{setting}', crop=client_rect((ox, oy)))

                tolerance = 40 if kind == 'jpg' else 0
                for (x, y), colour in QUADRANT_POINTS:
                    self.assertTrue(close_to(shot.pixel(ox + x, oy + y), colour, tolerance),
                                    ((x, y), shot.pixel(ox + x, oy + y), colour))
                time_box = box_of(shot, (ox, oy), WHITE, *scaled_rect(0, 86, 80, 110))
                self.assertIsNotNone(time_box, 'the time')
                self.assertGreater(time_box[4], 15, 'the time')
                problem = button_problem(lambda x, y: shot.pixel(ox + x, oy + y), raised.pixel)
                self.assertIsNone(problem, f'the raised button: {problem}')
                self.assertEqual(clock.close(), 0)


class TopDownPicture(ClockTestCase):
    def test_bmp_with_its_top_row_first_is_drawn_upright(self):
        # The default picture stored top row first, as a negative height in its header says.
        folder = self.run_folder_copy(with_background=False)
        data = (RUN_DIR / 'bgimage.bmp').read_bytes()
        offset, = struct.unpack_from('<I', data, 10)
        width, height = struct.unpack_from('<ii', data, 18)
        stride = (width * 3 + 3) // 4 * 4
        rows = [data[offset + y * stride:offset + (y + 1) * stride] for y in range(height)]
        top_down = bytearray(data[:offset] + b''.join(reversed(rows)))
        struct.pack_into('<i', top_down, 22, -height)
        (folder / 'bgimage.bmp').write_bytes(bytes(top_down))

        clock = self.start_clock(folder=folder)
        ox, oy = clock.client_origin()
        shot = screenshot('pictures-top-down', crop=client_rect((ox, oy)))
        shows_picture(self, shot, (ox, oy), RUN_DIR / 'bgimage.bmp')
        self.assertEqual(clock.close(), 0)


class JapaneseNames(ClockTestCase):
    def test_pictures_with_japanese_names_load_on_every_code_page(self):
        # In a folder with a Japanese name too, named as a Japanese system stored them (the
        # narrow calls under 932) or as the clock stores them (the wide calls); through the
        # bitmap loader, the decoder and the probe for a missing extension.
        folder = self.run_folder_copy(with_background=False, with_sound=False)
        pictures = folder / '画像'
        pictures.mkdir()
        red, blue = (200, 40, 40), (40, 60, 200)
        # BMP3: the classic header, 24 bits a pixel.
        for kind, name, colour in [('BMP3:', '背景.bmp', red), ('', '背景.gif', blue), ('BMP3:', '夜景.bmp', blue)]:
            subprocess.run(['convert', '-size', '110x110', f'xc:rgb{colour}', '-type', 'TrueColor',
                            f'{kind}{pictures / name}'], check=True, timeout=60)
        windows_folder = windows_path(pictures)
        cases = [(windows_folder + '\\背景.bmp', reg_set_string_on_932, red),
                 ('画像\\背景.gif', reg_set_string, blue),
                 (windows_folder + '\\夜景', reg_set_string_on_932, blue)]
        for code_page in CODE_PAGES:
            for path, store, colour in cases:
                with self.subTest(code_page=code_page, path=path):
                    self.end_clocks()
                    self.assertEqual(probe('reg-clear'), ['ok'])
                    self.assertTrue(store('Background', 'File', path))
                    clock = self.start_clock(folder=folder, code_page=code_page)
                    ox, oy = clock.client_origin()
                    shot = screenshot(f'pictures-japanese-{code_page}', crop=client_rect((ox, oy)))
                    x, y = at(50, 50)
                    seen = shot.pixel(ox + x, oy + y)
                    self.assertTrue(close_to(seen, colour), f'{seen} where the picture is {colour}')
                    self.assertEqual(dialog_lines(), [])
                    self.assertEqual(clock.close(), 0)


class UnreadableBackground(ClockTestCase):
    def check_message_then_black(self, folder, name):
        clock = Clock(folder=folder)
        self.clocks.append(clock)
        clock.start(wait=False)

        boxes = wait_for_dialog_lines()
        self.assertEqual(len(boxes), 1, boxes)
        texts = boxes[0].split(' children=', 1)[1]
        self.assertIn(f'[Static]{UNREADABLE} ', texts + ' ')
        self.assertIn('[Button]', texts)
        info = clock.info()
        self.assertIsNotNone(info)
        self.assertFalse(info['visible'], 'the window is still hidden while the message shows')
        screenshot(f'pictures-{name}-message')

        key('Return')
        clock.wait_visible()
        self.assertEqual(dialog_lines(), [])
        ox, oy = clock.client_origin()
        shot = screenshot(f'pictures-{name}-black', crop=client_rect((ox, oy)))
        # With no picture to show the clock tells the time over black.
        lit = [(x, y) for x, y in FREE_POINTS if shot.pixel(ox + x, oy + y) != (0, 0, 0)]
        self.assertEqual(lit, [], 'nothing but black between the date and the time')
        left, top, right, bottom = TIME_TEXT
        time_text = [shot.pixel(ox + x, oy + y) for y in range(top, bottom) for x in range(left, right)]
        self.assertGreater(sum(1 for p in time_text if close_to(p, WHITE, 8)), 20, 'no time drawn')
        self.assertEqual(clock.close(), 0)

    def test_missing_picture(self):
        self.check_message_then_black(self.run_folder_copy(with_background=False), 'missing')

    def test_damaged_picture(self):
        folder = self.run_folder_copy(with_background=False)
        # A BMP header that promises far more pixels than the file holds.
        good = (RUN_DIR / 'bgimage.bmp').read_bytes()
        (folder / 'bgimage.bmp').write_bytes(good[:200])
        self.check_message_then_black(folder, 'damaged')


if __name__ == '__main__':
    unittest.main()
