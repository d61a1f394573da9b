"""The analog face and the push button on the real clock: the face's colours where the time
puts them at chosen moments, a real press and release on the button, a drag from outside it, and a clock
whose button pictures cannot be loaded."""
import datetime
import math
import shutil
import struct
import tempfile
import time
import unittest
from pathlib import Path

from clockrig import (BUTTON_EDGE_POINTS, BUTTON_INSIDE_POINTS, BUTTON_POINT, BUTTON_RECT, BUTTON_SIZE, CAPTION_POINT,
                      CLIENT_SIZE, HTCAPTION, HTCLIENT, PICTURES, ClockTestCase, LocalClock, at, audio_home, bmp_pixels,
                      button_problem, close_to, drag, in_frame, pointer_to, probe, reg_dword, screenshot, settle,
                      xdotool)

PI = 3.1415926535
WIDTH, HEIGHT = CLIENT_SIZE
CENTRE = (WIDTH // 2, HEIGHT // 2)
SECOND_COLOUR, MINUTE_COLOUR, HOUR_COLOUR = (0, 0, 255), (0, 255, 0), (160, 255, 255)
NUMERAL_COLOUR = (255, 0, 255)
# The numerals' corners for 7 x 14 and 14 x 14 extents at 96 DPI; the face font measures about
# that, and as much more as the screen's scale on another screen.
NUMERAL_CORNERS = [(77, 11), (95, 27), (102, 48), (95, 69), (76, 85), (52, 91), (28, 85), (9, 69), (2, 48), (8, 27),
                   (26, 11), (48, 5)]


def hand_segment(degrees, factor):
    """The hand's end point as the face computes it."""
    a = degrees * PI / 180
    return (CENTRE[0] + int(math.sin(a) * WIDTH / 2.0 * factor), CENTRE[1] + int(math.cos(a) * HEIGHT / 2.0 * factor))


def hands_at(t):
    """End points of the second, minute and hour hands at a local time."""
    return {'second': hand_segment(180 - 6 * t.second, 0.95),
            'minute': hand_segment(180 - 6 * t.minute, 0.65),
            'hour': hand_segment(180 - (60 * t.hour + t.minute) / 2.0, 0.5)}




def pen_here(pen):
    """A hand's pen on this screen: scaled, the thinnest line while it scales to one pixel."""
    return in_frame(max(pen, 1)) if in_frame(max(pen, 1)) > 1 else pen


# How far a pixel of a hand may lie from its line: half its pen, plus a pixel's diagonal for
# the rounding of the pen's outline to whole pixels (the drawing test over all 720 positions
# finds 2.79 for the hour hand near its diagonals).
REACH = {hand: max(pen_here(pen), 1) / 2 + math.sqrt(2) for hand, pen in [('second', 0), ('minute', 2), ('hour', 3)]}

# The moments the face is looked at, local hour and minute with the seconds as they run, or a
# chosen second: 00:00 and 12:00 with all hands up, hands over each other (01:05, 06:33), the
# hour hand on or near its diagonals (01:30, 04:30, 07:38, 10:22, 16:22) with the minute hand
# near one too, and minute 59 before both 12 and 0, once at second 59.
MOMENTS = [(0, 0, None), (12, 0, None), (1, 5, None), (6, 33, None), (1, 30, None), (4, 30, None), (7, 38, None),
           (10, 22, None), (16, 22, None), (11, 59, None), (23, 59, 59)]


def distance_to_segment(p, end):
    (px, py), (cx, cy), (ex, ey) = p, CENTRE, end
    dx, dy = ex - cx, ey - cy
    length2 = dx * dx + dy * dy
    s = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - cx) * dx + (py - cy) * dy) / length2))
    return math.hypot(px - (cx + s * dx), py - (cy + s * dy))


class AnalogTestCase(ClockTestCase):
    def setUp(self):
        super().setUp()
        self.assertEqual(probe('reg-set-dword', 'Option', 'ClockType', 1), ['ok'])

    def client_shot(self, clock, name):
        """A screenshot and a reader of client pixels."""
        ox, oy = clock.client_origin()
        shot = screenshot(name, crop=(ox - 10, oy - 30, ox + WIDTH + 10, oy + HEIGHT + 10))
        return lambda x, y: shot.pixel(ox + x, oy + y)

    def assert_button_shows(self, pixel, picture):
        expected = bmp_pixels(PICTURES / picture)
        problem = button_problem(pixel, lambda x, y: expected[y][x])
        self.assertIsNone(problem, f'the button does not show {picture}: {problem}')


class AnalogFaceOnScreen(AnalogTestCase):
    def test_hands_and_numerals_in_their_colours_at_chosen_moments(self):
        for hour, minute, second in MOMENTS:
            moment = f'{hour:02d}:{minute:02d}' + ('' if second is None else f':{second:02d}')
            with self.subTest(moment=moment):
                clock, local = self.start_at_moment(hour, minute, second)
                self.assert_face_shows(clock, local, moment.replace(':', ''))
                self.assertEqual(clock.close(), 0)

    def start_at_moment(self, hour, minute, second):
        """A clock whose local time is in the minute, or comes to the very second a little after
        its start (the time zone gives it), with the clock then on the screen at that second."""
        if second is None:
            local = LocalClock(hour, minute)
            return self.start_clock(tz=local.tz), local
        for lead in (2.0, 5.0, 10.0):
            self.end_clocks()
            local = LocalClock(hour, minute, second, lead=lead)
            clock = self.start_clock(tz=local.tz)
            moment = local.now().replace(hour=hour, minute=minute, second=second, microsecond=200000)
            if local.now() < moment:
                local.wait_until(moment)
                return clock, local
        self.fail(f'the clock never started within 10 s, before {hour:02d}:{minute:02d}:{second:02d}')

    def assert_face_shows(self, clock, local, name):
        before = local.now()
        pixel = self.client_shot(clock, f'analog-face-{name}')
        after = local.now()
        # The frame on screen was drawn at one of the seconds around the screenshot.
        first = before.replace(microsecond=0) - datetime.timedelta(seconds=1)
        moments = [first + datetime.timedelta(seconds=k) for k in range(int((after - first).total_seconds()) + 1)]
        candidates = [hands_at(t) for t in moments]

        for hand, colour in [('hour', HOUR_COLOUR), ('minute', MINUTE_COLOUR), ('second', SECOND_COLOUR)]:
            with self.subTest(hand=hand):
                where = [(x, y) for y in range(HEIGHT) for x in range(WIDTH) if close_to(pixel(x, y), colour, 8)]
                self.assertTrue(where, f'no pixel of the {hand} hand')

                def fits(ends):
                    # Every pixel of the colour lies on the hand, and the hand shows near its
                    # middle unless a hand drawn later (or a numeral) covers it there.
                    if any(distance_to_segment(p, ends[hand]) > REACH[hand] for p in where):
                        return False
                    later = {'second': ['minute', 'hour'], 'minute': ['hour'], 'hour': []}[hand]
                    for fraction in (0.4, 0.6):
                        mx = round(CENTRE[0] + (ends[hand][0] - CENTRE[0]) * fraction)
                        my = round(CENTRE[1] + (ends[hand][1] - CENTRE[1]) * fraction)
                        if any(distance_to_segment((mx, my), ends[other]) < in_frame(4) for other in later):
                            continue
                        if not any(close_to(pixel(mx + i, my + j), colour, 8) for i in (-1, 0, 1)
                                   for j in (-1, 0, 1)):
                            return False
                    return True

                self.assertTrue(any(fits(ends) for ends in candidates),
                                f'{hand} hand not where {[c[hand] for c in candidates]} says for '
                                f'{[t.strftime("%H:%M:%S") for t in moments]}')

        magenta = [(x, y) for y in range(HEIGHT) for x in range(WIDTH) if close_to(pixel(x, y), NUMERAL_COLOUR, 40)]
        for n, (cx, cy) in enumerate(NUMERAL_CORNERS, start=1):
            with self.subTest(numeral=n):
                mid = at(cx + (7 if n < 10 else 14) // 2, cy + 7)
                self.assertTrue(any(math.hypot(x - mid[0], y - mid[1]) < in_frame(8) for x, y in magenta), mid)
        # Only the numerals are magenta: all of it lies out in the ring.
        self.assertTrue(all(math.hypot(x - CENTRE[0], y - CENTRE[1]) > in_frame(28) for x, y in magenta))


class PushButton(AnalogTestCase):
    def setUp(self):
        super().setUp()
        played = Path(tempfile.mkdtemp(prefix='velquin-played-'))
        self.addCleanup(shutil.rmtree, played, True)
        self.capture = played / 'played.raw'
        self.home = audio_home(self.capture)
        self.addCleanup(shutil.rmtree, self.home, True)

    def played(self):
        return self.capture.stat().st_size if self.capture.exists() else 0

    def wait_until_quiet(self, at_least=1, timeout=40):
        """Waits until at least this much has been played and nothing more follows for a second."""
        deadline = time.time() + timeout
        last, still_since = -1, time.time()
        while time.time() < deadline:
            size = self.played()
            if size != last:
                last, still_since = size, time.time()
            elif size >= at_least and time.time() - still_since > 1.0:
                break
            time.sleep(0.1)
        return self.played()

    def test_held_press_shows_the_pressed_picture_and_the_release_tells_the_time(self):
        # At the half hour no hourly announcement joins in.
        clock = self.start_clock(home=self.home, tz=LocalClock(14).tz)
        greeted = self.wait_until_quiet()
        self.assertGreater(greeted, 0, 'the greeting was not played')
        self.assert_button_shows(self.client_shot(clock, 'button-before'), 'button_raised.bmp')

        ox, oy = clock.client_origin()
        pointer_to(ox + BUTTON_POINT[0], oy + BUTTON_POINT[1])
        xdotool('mousedown', 1)
        try:
            self.assertTrue(settle())
            self.assert_button_shows(self.client_shot(clock, 'button-held'), 'button_pressed.bmp')
            # Still held a while later: the press alone says nothing.
            time.sleep(0.5)
            self.assert_button_shows(self.client_shot(clock, 'button-held-later'), 'button_pressed.bmp')
            self.assertEqual(self.played(), greeted)
        finally:
            xdotool('mouseup', 1)
        self.assertTrue(settle())
        self.assert_button_shows(self.client_shot(clock, 'button-released'), 'button_raised.bmp')
        self.assertGreater(self.wait_until_quiet(greeted + 1), greeted, 'the release did not tell the time')
        self.assertEqual(clock.close(), 0)

    def test_drag_from_outside_the_button_moves_the_window_and_leaves_it_raised(self):
        clock = self.start_clock(home=self.home, tz=LocalClock(14).tz)
        before = clock.info()
        ox, oy = before['origin']
        # The caption area, and just left of the button and just above it.
        left, top = BUTTON_RECT[:2]
        for start in [CAPTION_POINT, (left - 1, at(0, 100)[1]), (at(94, 0)[0], top - 1)]:
            with self.subTest(start=start):
                rect = clock.info()['rect']
                ox, oy = clock.client_origin()
                drag(ox + start[0], oy + start[1], ox + start[0] - 40, oy + start[1] + 30)
                self.assertTrue(settle())
                moved = clock.info()['rect']
                self.assertEqual((moved[0] - rect[0], moved[1] - rect[1]), (-40, 30))
                self.assert_button_shows(self.client_shot(clock, f'drag-from-{start[0]}-{start[1]}'),
                                         'button_raised.bmp')
        final = clock.info()['rect']
        self.assertEqual(clock.close(), 0)
        self.assertEqual((reg_dword('Window', 'X'), reg_dword('Window', 'Y')), final[:2])


class WithoutButtonPictures(AnalogTestCase):
    """A copy of the clock whose two button bitmaps cannot be loaded (their headers broken)."""

    def broken_copy(self):
        folder = self.run_folder_copy(with_sound=False)
        exe = folder / 'VELQUIN.exe'
        data = exe.read_bytes()
        header = struct.pack('<IiiHH', 40, *BUTTON_SIZE, 1, 8)
        self.assertEqual(data.count(header), 2)
        exe.write_bytes(data.replace(header, struct.pack('<IiiHH', 0, *BUTTON_SIZE, 1, 8)))
        return folder

    def test_hit_testing_answers_caption_everywhere_and_no_button_is_drawn(self):
        points = ([(p, HTCAPTION, HTCAPTION) for p in BUTTON_EDGE_POINTS] +
                  [(p, HTCLIENT, HTCAPTION) for p in BUTTON_INSIDE_POINTS] +
                  [(BUTTON_POINT, HTCLIENT, HTCAPTION), (CAPTION_POINT, HTCAPTION, HTCAPTION)])
        for broken in [False, True]:
            with self.subTest(broken=broken):
                clock = self.start_clock(folder=self.broken_copy()) if broken else self.start_clock()
                for (x, y), with_pictures, without in points:
                    self.assertEqual(probe('hittest', x, y), [str(without if broken else with_pictures)], (x, y))
                pixel = self.client_shot(clock, f'button-pictures-{"broken" if broken else "whole"}')
                edge = pixel(BUTTON_RECT[0] + in_frame(10), BUTTON_RECT[1])
                if broken:
                    self.assertFalse(close_to(edge, (160, 160, 160), 30), edge)
                else:
                    self.assert_button_shows(pixel, 'button_raised.bmp')
                self.assertEqual(clock.close(), 0)

    def test_a_drag_from_where_the_button_would_be_moves_the_window(self):
        clock = self.start_clock(folder=self.broken_copy())
        rect = clock.info()['rect']
        ox, oy = clock.client_origin()
        drag(ox + BUTTON_POINT[0], oy + BUTTON_POINT[1], ox + BUTTON_POINT[0] - 50, oy + BUTTON_POINT[1] - 40)
        self.assertTrue(settle())
        moved = clock.info()['rect']
        self.assertEqual((moved[0] - rect[0], moved[1] - rect[1]), (-50, -40))
        self.assertEqual(clock.close(), 0)
        self.assertEqual((reg_dword('Window', 'X'), reg_dword('Window', 'Y')), moved[:2])


if __name__ == '__main__':
    unittest.main()
