"""The real clock on a screen of its prefix setting's DPI (96 in the main prefix; 120, 144 and
192 under the dpi settings): the client area, the texts, the button and the hands where the
96-DPI layout scaled by DPI / 96 puts them, drawn at that size rather than drawn at 96 DPI and
stretched by the system, and the scaled button answering a click."""
import math
import shutil
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from clockrig import (BUILD, BUTTON_AT, BUTTON_SIZE, CLIENT_SIZE, DESIGN_FRAME, DPI, HTCAPTION, HTCLIENT, Clock,
                      LocalClock, audio_home, click, close_to, drag, in_frame, kill_own_clocks, park_pointer,
                      parse_window_line, picture, probe, reg_dword, screenshot)

DESIGN = DESIGN_FRAME
PI = 3.1415926535

WHITE, PALE_CYAN, AZURE, SHADOW = (0xFF, 0xFF, 0xFF), (0xA0, 0xFF, 0xFF), (0x00, 0x70, 0xFF), (0, 0, 0)
SECOND_COLOUR, MINUTE_COLOUR, HOUR_COLOUR = (0, 0, 255), (0, 255, 0), (160, 255, 255)
# Four flat quadrants, none of them a text's colour or black.
QUADRANTS = ((0x30, 0x50, 0x70), (0x70, 0x30, 0x50)), ((0x50, 0x70, 0x30), (0x60, 0x60, 0x60))


# The client's side here, and a length of the 110-pixel design in the frame drawn on this screen.
SIZE = CLIENT_SIZE[0]
scaled = in_frame


def quadrant_of(x, y, width, height):
    return QUADRANTS[y >= height // 2][x >= width // 2]


def quadrant_gif(path):
    """A 110 x 110 GIF of four flat quadrants: through the picture decoder, whose extent counts
    in the screen's DPI."""
    bmp = path.with_suffix('.ppm')
    rows = b''.join(bytes(quadrant_of(x, y, DESIGN, DESIGN)) for y in range(DESIGN) for x in range(DESIGN))
    bmp.write_bytes(b'P6 110 110 255\n' + rows)
    subprocess.run(['convert', str(bmp), str(path)], check=True, timeout=60)


def aware_probe(*args):
    """The probe's answers as a DPI-aware program gets them: the screen's own pixels."""
    lines = probe('dpi-aware', *args)
    assert lines[0] == 'ok', lines
    return lines[1:]


def box_of(pixel, colour, left, top, right, bottom):
    found = [(x, y) for y in range(top, bottom) for x in range(left, right) if pixel(x, y) == colour]
    if not found:
        return None
    xs, ys = [p[0] for p in found], [p[1] for p in found]
    return min(xs), min(ys), max(xs), max(ys), len(found)


def hand_end(degrees, factor):
    """A hand's end point as the face computes it for a frame of this screen's size."""
    a = degrees * PI / 180
    centre = SIZE // 2
    return centre + int(math.sin(a) * SIZE / 2.0 * factor), centre + int(math.cos(a) * SIZE / 2.0 * factor)


def distance_to_segment(p, end):
    (px, py), (ex, ey) = p, end
    cx = cy = SIZE // 2
    dx, dy = ex - cx, ey - cy
    length2 = dx * dx + dy * dy
    s = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - cx) * dx + (py - cy) * dy) / length2))
    return math.hypot(px - (cx + s * dx), py - (cy + s * dy))


class DisplayScale(unittest.TestCase):
    """Each case starts from an account with no clock settings and ends with no clock running."""

    def setUp(self):
        kill_own_clocks()
        self.assertEqual(probe('wait-gone', 10000), ['ok'])
        self.assertEqual(probe('reg-clear'), ['ok'])
        self.assertEqual(aware_probe('metrics')[0].split()[0], f'dpi={DPI}', 'the screen of this setting')
        self.clock = None
        park_pointer()
        self.folder = Path(tempfile.mkdtemp(prefix='velquin-scale-'))
        self.addCleanup(shutil.rmtree, self.folder, True)

    def tearDown(self):
        if self.clock:
            self.clock.kill()

    def start(self, clock_type=0, home=None, local=None):
        """The clock over the quadrant picture, the shot of its client area and its reader."""
        folder = self.folder / 'run'
        shutil.copytree(BUILD / 'run', folder)
        quadrant_gif(folder / 'quadrants.gif')
        self.assertEqual(probe('reg-set-sz', 'Background', 'File', 'quadrants.gif'), ['ok'])
        self.assertEqual(probe('reg-set-dword', 'Option', 'ClockType', clock_type), ['ok'])
        self.local = local or LocalClock(14)
        self.clock = Clock(folder=folder, tz=self.local.tz, home=home).start()
        time.sleep(0.6)
        return parse_window_line(aware_probe('info')[0])

    def shot(self, info, name):
        ox, oy = info['origin']
        width, height = info['client']
        image = screenshot(f'scale-{name}-dpi{DPI}', crop=(ox, oy, ox + width, oy + height))
        return lambda x, y: image.pixel(ox + x, oy + y)

    def test_the_digital_face_and_the_button_are_drawn_at_the_screens_scale(self):
        info = self.start()
        self.assertEqual(info['client'], (SIZE, SIZE))
        pixel = self.shot(info, 'digital')
        now = self.local.now()

        # The picture is stretched over the whole client: each quadrant's colour out to the far
        # corner, which lies beside the button.
        for x, y in [(scaled(20), scaled(40)), (scaled(90), scaled(40)), (scaled(20), scaled(75)),
                     (scaled(90), scaled(75)), (SIZE - 1, SIZE - 1), (SIZE - 1, 0), (0, SIZE - 1)]:
            self.assertEqual(pixel(x, y), quadrant_of(x, y, SIZE, SIZE), (x, y))

        # The texts where the scaled layout puts them, their glyphs larger by the scale.
        time_box = box_of(pixel, WHITE, 0, scaled(86), scaled(80), SIZE)
        year_box = box_of(pixel, PALE_CYAN, 0, 0, scaled(60), scaled(28))
        date_box = box_of(pixel, AZURE, scaled(50), 0, SIZE, scaled(28))
        for name, box in (('time', time_box), ('year', year_box), ('date', date_box)):
            self.assertIsNotNone(box, name)
        self.assertTrue(scaled(8) <= time_box[0] <= scaled(11) and scaled(92) <= time_box[1] <= scaled(100), time_box)
        self.assertTrue(scaled(8) <= year_box[0] <= scaled(11) and scaled(8) <= year_box[1] <= scaled(16), year_box)
        date_left = scaled(106 - 8 * len(f'{now.month}/{now.day}'))
        self.assertTrue(date_left <= date_box[0] <= date_left + scaled(3), date_box)
        # "2026" in the 14-pixel font is 9 or 10 pixels high and some 30 wide at 96 DPI.
        year_height, year_width = year_box[3] - year_box[1] + 1, year_box[2] - year_box[0] + 1
        self.assertTrue(scaled(8) <= year_height <= scaled(11), year_box)
        self.assertTrue(scaled(26) <= year_width <= scaled(34), year_box)

        # Drawn at this size, not drawn small and stretched afterwards: where nothing is drawn
        # over the picture, its rows and columns are repeated, never blended, so the only
        # colours there are the quadrants' own, right up to the edges between them.
        free = {pixel(x, y) for y in range(scaled(30), scaled(84)) for x in range(SIZE)}
        self.assertEqual(free - {*QUADRANTS[0], *QUADRANTS[1]}, set(), 'blends of the picture')

        # The button: scaled, its picture smoothly enlarged, in a ring of untouched picture.
        bx, by, bw, bh = scaled(BUTTON_AT[0]), scaled(BUTTON_AT[1]), scaled(BUTTON_SIZE[0]), scaled(BUTTON_SIZE[1])
        raised = picture(BUILD / 'pictures' / 'button_raised.bmp')
        near = sum(close_to(pixel(bx + x, by + y),
                            raised.pixel(x * BUTTON_SIZE[0] // bw, y * BUTTON_SIZE[1] // bh), 60)
                   for y in range(bh) for x in range(bw))
        # Smoothing blends the label's strokes at scales between whole numbers; the ring below
        # pins the place and the size.
        self.assertGreater(near, bw * bh * 6 // 10, 'the button picture, enlarged')
        ring = [(bx - 1, y) for y in range(by - 1, by + bh + 1)] + [(x, by - 1) for x in range(bx, bx + bw + 1)]
        ring += [(bx + bw, y) for y in range(by, min(by + bh + 1, SIZE))]
        ring += [(x, by + bh) for x in range(bx, bx + bw) if by + bh < SIZE]
        self.assertEqual([p for p in ring if pixel(*p) != quadrant_of(*p, SIZE, SIZE)], [], 'around the button')

        # Its hit area is the scaled one.
        points = [((bx + 1, by + 1), HTCLIENT), ((bx + bw - 1, by + bh - 1), HTCLIENT),
                  ((bx + bw // 2, by + bh // 2), HTCLIENT), ((bx, by + bh // 2), HTCAPTION),
                  ((bx + bw // 2, by), HTCAPTION), ((bx + bw, by + bh // 2), HTCAPTION),
                  ((bx - 3, by + bh // 2), HTCAPTION), ((scaled(30), scaled(50)), HTCAPTION)]
        for (x, y), answer in points:
            self.assertEqual(aware_probe('hittest', x, y), [str(answer)], (x, y))
        self.assertEqual(self.clock.close(), 0)

    def test_a_click_on_the_scaled_button_tells_the_time(self):
        played = self.folder / 'played.raw'
        home = audio_home(played)
        info = self.start(home=home)
        size = lambda: played.stat().st_size if played.exists() else 0

        def quiet_at(at_least, timeout=40):
            deadline, last, still_since = time.time() + timeout, -1, time.time()
            while time.time() < deadline:
                got = size()
                if got != last:
                    last, still_since = got, time.time()
                elif got >= at_least and time.time() - still_since > 1.0:
                    break
                time.sleep(0.1)
            return size()

        greeted = quiet_at(1)
        self.assertGreater(greeted, 0, 'the greeting was not played')
        # Where the scaled button's lower right part lies, beyond the 96-DPI frame.
        ox, oy = info['origin']
        click(ox + scaled(BUTTON_AT[0] + BUTTON_SIZE[0]) - 3, oy + scaled(BUTTON_AT[1] + BUTTON_SIZE[1]) - 3)
        self.assertGreater(quiet_at(greeted + 1), greeted, 'the click did not tell the time')
        self.assertEqual(self.clock.close(), 0)

    def test_the_stored_position_and_a_drag_count_in_the_screens_pixels(self):
        self.assertEqual(probe('reg-set-dword', 'Window', 'X', 200), ['ok'])
        self.assertEqual(probe('reg-set-dword', 'Window', 'Y', 150), ['ok'])
        info = self.start()
        self.assertEqual(info['rect'][:2], (200, 150), 'the stored top-left corner')
        ox, oy = info['origin']
        drag(ox + scaled(30), oy + scaled(50), ox + scaled(30) + 60, oy + scaled(50) + 45)
        moved = parse_window_line(aware_probe('info')[0])['rect']
        self.assertEqual(moved[:2], (260, 195), 'where the drag left it')
        self.assertEqual(self.clock.close(), 0)
        self.assertEqual((reg_dword('Window', 'X'), reg_dword('Window', 'Y')), (260, 195))

    def test_the_analog_hands_end_where_the_scaled_face_puts_them(self):
        # 02:33: the hour and minute hands between numerals, which would cover their tips; from
        # its 40th second the second hand sweeps the face's left side, clear of both.
        info = self.start(clock_type=1, local=LocalClock(2, 33, 40))
        self.assertEqual(info['client'], (SIZE, SIZE))
        before = self.local.now()
        pixel = self.shot(info, 'analog')
        after = self.local.now()
        seconds = {(before.second + k) % 60 for k in range(-1, int((after - before).total_seconds()) + 2)}
        self.assertEqual((before.hour, before.minute), (2, 33))

        ends = {'hour': hand_end(180 - (60 * 2 + 33) / 2.0, 0.5), 'minute': hand_end(180 - 6 * 33, 0.65)}
        # Pens of 3 and 2 pixels at 96 DPI, scaled, and the thinnest line for the second hand.
        reach = {'hour': scaled(3) / 2 + math.sqrt(2), 'minute': scaled(2) / 2 + math.sqrt(2),
                 'second': max(scaled(1), 1) / 2 + math.sqrt(2)}
        where = {hand: [(x, y) for y in range(SIZE) for x in range(SIZE) if close_to(pixel(x, y), colour, 8)]
                 for hand, colour in (('hour', HOUR_COLOUR), ('minute', MINUTE_COLOUR), ('second', SECOND_COLOUR))}
        for hand in ('hour', 'minute'):
            with self.subTest(hand=hand):
                self.assertTrue(where[hand], f'no pixel of the {hand} hand')
                off = [p for p in where[hand] if distance_to_segment(p, ends[hand]) > reach[hand]]
                self.assertEqual(off, [], f'{hand} pixels off the line to {ends[hand]}')
                # It reaches its end: the far end's pixels lie within its pen of the end point.
                tip = max(where[hand], key=lambda p: math.hypot(p[0] - SIZE // 2, p[1] - SIZE // 2))
                self.assertLessEqual(math.hypot(tip[0] - ends[hand][0], tip[1] - ends[hand][1]), reach[hand] + 1,
                                     (hand, tip, ends[hand]))
                # As wide as its pen at this scale: pixels of it that far out from its line.
                pen = scaled(3 if hand == 'hour' else 2)
                widest = max(distance_to_segment(p, ends[hand]) for p in where[hand])
                self.assertGreaterEqual(widest, (pen - 1) / 2 - 0.5, (hand, pen, widest))
        with self.subTest(hand='second'):
            self.assertTrue(where['second'], 'no pixel of the second hand')
            fits = [s for s in seconds
                    if all(distance_to_segment(p, hand_end(180 - 6 * s, 0.95)) <= reach['second']
                           for p in where['second'])]
            self.assertTrue(fits, f'second hand not from the centre to where seconds {sorted(seconds)} put it')

        # Lines drawn at this size have hard edges: around the middle of the hour hand, away
        # from the other hands, nothing but the hand's colour and the picture's.
        others = [ends['minute']] + [hand_end(180 - 6 * s, 0.95) for s in seconds]
        middle = [(x, y) for y in range(SIZE) for x in range(SIZE)
                  if distance_to_segment((x, y), ends['hour']) <= reach['hour'] + 2
                  and 0.3 <= math.hypot(x - SIZE // 2, y - SIZE // 2) / math.hypot(ends['hour'][0] - SIZE // 2,
                                                                                     ends['hour'][1] - SIZE // 2) <= 0.8
                  and all(distance_to_segment((x, y), end) > scaled(6) for end in others)]
        self.assertGreater(len(middle), scaled(20))
        blends = {pixel(x, y) for x, y in middle} - {HOUR_COLOUR, *QUADRANTS[0], *QUADRANTS[1]}
        self.assertEqual(blends, set(), 'blends at the hour hand\'s edges')
        self.assertEqual(self.clock.close(), 0)


if __name__ == '__main__':
    unittest.main()
