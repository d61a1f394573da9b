"""Where the clock comes up and where it goes back to: a stored place that shows some of the
window is kept, one that misses every monitor's work area in one direction only keeps its other
coordinate and comes back just onto the screen, one off it both ways gives way to the centre,
and a clock closed minimised comes back where it was last shown, also with a work area that
does not start at the screen's corner."""
import unittest

from clockrig import CAPTION_POINT, ClockTestCase, PanelScreen, drag, probe, reg_dword, settle

SCREEN_RIGHT, SCREEN_BOTTOM = 1024, 768
# A panel 40 pixels high along the top of the screen: x, y, width, height of what is left.
PANEL_WORK_AREA = (0, 40, 1024, 728)


def size_of(rect):
    return rect[2] - rect[0], rect[3] - rect[1]


def centred(rect):
    width, height = size_of(rect)
    return (SCREEN_RIGHT - width) // 2, (SCREEN_BOTTOM - height) // 2


def stored_position():
    return reg_dword('Window', 'X'), reg_dword('Window', 'Y')


class PlaceTestCase(ClockTestCase):
    def start_at(self, x, y, title_bar_hidden):
        """A clock from these stored settings, with none left over from a failed case before."""
        for clock in self.clocks:
            clock.kill()
        self.clocks.clear()
        probe('reg-set-dword', 'Option', 'HideTitleBar', title_bar_hidden)
        if x is not None:
            probe('reg-set-dword', 'Window', 'X', x, 'reg-set-dword', 'Window', 'Y', y)
        return self.start_clock()


INT_MIN, INT_MAX = -2 ** 31, 2 ** 31 - 1


class StoredPlace(PlaceTestCase):
    def test_a_place_is_kept_as_far_as_it_shows_on_the_screen(self):
        # Where each stored place brings a window of this width and height.
        kept = lambda x, y: lambda width, height: (x, y)
        centre = lambda width, height: centred((0, 0, width, height))
        cases = [
            ((1000, 300), kept(1000, 300)),  # 24 columns on the 1024-pixel screen
            ((-50, -20), kept(-50, -20)),
            ((5000, 5000), centre),
            ((INT_MIN, INT_MIN), centre),
            # Off in one direction only: the other coordinate stays.
            ((0, INT_MIN), kept(0, 0)),
            ((300, INT_MAX), lambda width, height: (300, SCREEN_BOTTOM - height)),
            ((-5000, 300), kept(0, 300)),
            ((INT_MAX, 200), lambda width, height: (SCREEN_RIGHT - width, 200)),
            ((-60, 5000), lambda width, height: (-60, SCREEN_BOTTOM - height)),
        ]
        for hidden in (0, 1):
            for (x, y), place in cases:
                with self.subTest(title_bar_hidden=hidden, stored=(x, y)):
                    clock = self.start_at(x, y, hidden)
                    rect = clock.info()['rect']
                    self.assertEqual(rect[:2], place(*size_of(rect)))
                    # The start rewrites nothing; the close stores where the clock is.
                    self.assertEqual(stored_position(), (x, y))
                    self.assertEqual(clock.close(), 0)
                    self.assertEqual(stored_position(), rect[:2])


class PanelAlongTheTop(PlaceTestCase):
    """A work area that starts 40 pixels below the screen's top edge."""

    def setUp(self):
        super().setUp()
        self.enterContext(PanelScreen(PANEL_WORK_AREA))
        # The desktop's and the one monitor's work area, as the clock sees them.
        self.assertEqual(probe('work-area'), ['0,40,1024,768 0,40,1024,768'])

    def test_minimised_close_brings_the_clock_back_where_it_was(self):
        clock = self.start_at(200, 150, 0)
        ox, oy = clock.client_origin()
        drag(ox + CAPTION_POINT[0], oy + CAPTION_POINT[1], ox + CAPTION_POINT[0] + 100, oy + CAPTION_POINT[1] + 60)
        self.assertTrue(settle())
        shown = clock.info()['rect']
        self.assertEqual(shown[:2], (300, 210))
        self.assertEqual(probe('minimize'), ['ok'])
        self.assertTrue(settle())
        self.assertTrue(clock.info()['iconic'])
        self.assertEqual(clock.close(), 0)
        self.assertEqual(stored_position(), (300, 210))

        again = self.start_clock()
        info = again.info()
        self.assertFalse(info['iconic'])
        self.assertEqual(info['rect'], shown)
        # A plain close at the same place stores the same numbers.
        self.assertEqual(again.close(), 0)
        self.assertEqual(stored_position(), (300, 210))

    def test_a_place_wholly_behind_the_panel_comes_down_below_it(self):
        for hidden in (0, 1):
            with self.subTest(title_bar_hidden=hidden):
                probe('reg-clear')
                _, height = size_of(self.start_at(None, None, hidden).info()['rect'])
                # One row below the panel is kept; wholly behind it, the clock comes down just
                # below it, in the same column.
                for y, shown in [(40 - height, 40), (41 - height, 41 - height), (-5000, 40)]:
                    clock = self.start_at(400, y, hidden)
                    rect = clock.info()['rect']
                    self.assertEqual(rect[:2], (400, shown), f'stored y={y}')
                    self.assertEqual(clock.close(), 0)


if __name__ == '__main__':
    unittest.main()
