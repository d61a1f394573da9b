"""The main window as the user meets it: class, title, size, styles, place, the settings it
starts from, hit-testing, dragging and closing."""
import unittest

from clockrig import (BUTTON_EDGE_POINTS, BUTTON_INSIDE_POINTS, BUTTON_POINT, BUTTON_RECT, CAPTION_POINT, CLIENT_SIZE,
                      HTCAPTION, HTCLIENT, REG_BINARY, REG_DWORD, REG_EXPAND_SZ, REG_QWORD, REG_SZ, TIME_TEXT,
                      WS_BORDER, WS_CAPTION, WS_DLGFRAME, WS_EX_CLIENTEDGE, WS_EX_TOPMOST, WS_MAXIMIZEBOX,
                      WS_MINIMIZEBOX, WS_SYSMENU, WS_THICKFRAME, WS_VISIBLE, ClockTestCase, at, close_to, drag, key,
                      probe, reg_dword, screenshot, settle)

HTSYSMENU, HTMINBUTTON, HTBORDER, HTCLOSE = 3, 8, 18, 20
SCREEN_RIGHT, SCREEN_BOTTOM = 1024, 768

# The raised button's top edge is mid-grey, the pressed one's black.
RAISED_TOP_EDGE = (160, 160, 160)


def size_of(rect):
    return rect[2] - rect[0], rect[3] - rect[1]


class FirstStart(ClockTestCase):
    """An account that has never run the clock."""

    def test_window_class_title_size_and_styles(self):
        info = self.start_clock().info()
        self.assertEqual(info['class'], 'Window')
        self.assertEqual(info['title'], 'VELQUIN')
        self.assertEqual(info['client'], CLIENT_SIZE)
        framed = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX
        self.assertEqual(info['style'] & (framed | WS_VISIBLE), framed | WS_VISIBLE)
        self.assertEqual(info['style'] & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0)
        self.assertEqual(info['exstyle'] & (WS_EX_CLIENTEDGE | WS_EX_TOPMOST), WS_EX_CLIENTEDGE)

    def test_window_is_centred_and_the_settings_tree_is_made(self):
        info = self.start_clock().info()
        width, height = size_of(info['rect'])
        self.assertEqual(info['rect'][:2], ((SCREEN_RIGHT - width) // 2, (SCREEN_BOTTOM - height) // 2))
        self.assertEqual(probe('reg-keys')[0].split(),
                         ['Velquin=1', 'Option=1', 'Background=1', 'Window=1', 'Font=1', 'Font\\AnalogClock=1',
                          'Font\\DigitalClock=1'])
        self.assertEqual(probe('reg-count', 'Font\\AnalogClock'), ['0'])


class StoredSettings(ClockTestCase):
    def test_stored_position_is_used_as_it_is(self):
        for x, y in [(200, 150), (-50, -20)]:
            with self.subTest(x=x, y=y):
                probe('reg-set-dword', 'Window', 'X', x, 'reg-set-dword', 'Window', 'Y', y)
                clock = self.start_clock()
                self.assertEqual(clock.info()['rect'][:2], (x, y))
                self.assertEqual(clock.close(), 0)

    def test_hidden_title_bar_keeps_the_client_area_and_a_thin_border(self):
        probe('reg-set-dword', 'Option', 'HideTitleBar', 5)
        info = self.start_clock().info()
        self.assertEqual(info['style'] & WS_DLGFRAME, 0)
        self.assertEqual(info['style'] & (WS_BORDER | WS_SYSMENU | WS_MINIMIZEBOX),
                         WS_BORDER | WS_SYSMENU | WS_MINIMIZEBOX)
        self.assertEqual(info['client'], CLIENT_SIZE)
        self.assertEqual(info['exstyle'] & (WS_EX_CLIENTEDGE | WS_EX_TOPMOST), WS_EX_CLIENTEDGE)

    def test_top_most_holds_with_the_title_bar_hidden(self):
        probe('reg-set-dword', 'Option', 'TopMost', 1, 'reg-set-dword', 'Option', 'HideTitleBar', 1)
        info = self.start_clock().info()
        self.assertEqual(info['exstyle'] & WS_EX_TOPMOST, WS_EX_TOPMOST)
        self.assertEqual(info['style'] & WS_DLGFRAME, 0)

    def test_values_of_the_wrong_type_or_size_give_the_defaults(self):
        probe('reg-set', 'Option', 'ClockType', REG_SZ, '3100',
              'reg-set', 'Option', 'HideTitleBar', REG_BINARY, '01000000',
              'reg-set', 'Option', 'TopMost', REG_QWORD, '0100000000000000',
              'reg-set', 'Window', 'X', REG_SZ, '313000',
              'reg-set', 'Window', 'Y', REG_DWORD, '0a00',
              'reg-set', 'Background', 'File', REG_EXPAND_SZ, b'nothing.bmp\0'.hex())
        clock = self.start_clock()
        info = clock.info()
        width, height = size_of(info['rect'])
        self.assertEqual(info['rect'][:2], ((SCREEN_RIGHT - width) // 2, (SCREEN_BOTTOM - height) // 2))
        self.assertEqual(info['style'] & WS_CAPTION, WS_CAPTION)
        self.assertEqual(info['exstyle'] & WS_EX_TOPMOST, 0)
        # The default background loaded (no message box), with the digital face's white time.
        self.assertEqual(probe('windows', '#32770'), ['end none'])
        ox, oy = info['origin']
        width, height = CLIENT_SIZE
        shot = screenshot('shell-defaults', crop=(ox - 10, oy - 30, ox + width + 10, oy + height + 10))
        left, top, right, bottom = TIME_TEXT
        time_text = shot.region(ox + left, oy + top, ox + right, oy + bottom)
        self.assertTrue(any(close_to(p, (255, 255, 255), 8) for p in time_text))
        # Nothing was repaired in the registry.
        self.assertEqual(probe('reg-get', 'Option', 'ClockType'), ['type1 3100'])


class HitTesting(ClockTestCase):
    def test_only_the_button_is_client_area(self):
        self.start_clock()
        cases = ([(p, HTCAPTION) for p in BUTTON_EDGE_POINTS] + [(CAPTION_POINT, HTCAPTION), ((0, 0), HTCAPTION)] +
                 [(p, HTCLIENT) for p in BUTTON_INSIDE_POINTS] + [(BUTTON_POINT, HTCLIENT)])
        for (x, y), answer in cases:
            with self.subTest(point=(x, y)):
                self.assertEqual(probe('hittest', x, y), [str(answer)])

    def test_the_title_bar_and_border_keep_the_platforms_answers(self):
        clock = self.start_clock()
        info = clock.info()
        left, top, right, bottom = info['rect']
        ox, oy = info['origin']
        title_y = (top + oy) // 2
        answers = set(int(a) for a in probe('hitscan-screen', left + 1, title_y, right - 2, title_y)[0].split(','))
        self.assertTrue({HTSYSMENU, HTCAPTION, HTMINBUTTON, HTCLOSE} <= answers, answers)
        self.assertNotIn(HTCLIENT, answers)
        # The left border, beside the client area.
        self.assertEqual(probe('hittest-screen', left, oy + at(0, 50)[1]), [str(HTBORDER)])


class Dragging(ClockTestCase):
    def test_drag_outside_the_button_moves_the_window_and_leaves_it_raised(self):
        clock = self.start_clock()
        before = clock.info()
        ox, oy = before['origin']
        drag(ox + CAPTION_POINT[0], oy + CAPTION_POINT[1], ox + CAPTION_POINT[0] + 100, oy + CAPTION_POINT[1] + 60)
        self.assertTrue(settle())
        after = clock.info()
        self.assertEqual((after['rect'][0] - before['rect'][0], after['rect'][1] - before['rect'][1]), (100, 60))
        nx, ny = after['origin']
        width, height = CLIENT_SIZE
        shot = screenshot('shell-after-drag', crop=(nx - 10, ny - 30, nx + width + 10, ny + height + 10))
        edge = (nx + at(94, 0)[0], ny + BUTTON_RECT[1])
        self.assertTrue(close_to(shot.pixel(*edge), RAISED_TOP_EDGE, 12), shot.pixel(*edge))
        self.assertEqual(clock.close(), 0)
        self.assertEqual((reg_dword('Window', 'X'), reg_dword('Window', 'Y')), after['rect'][:2])


class Closing(ClockTestCase):
    def test_close_request_and_alt_f4_store_the_position_and_exit_0(self):
        for how in ['WM_CLOSE', 'Alt+F4']:
            with self.subTest(how=how):
                probe('reg-set-dword', 'Window', 'X', 300, 'reg-set-dword', 'Window', 'Y', 200)
                clock = self.start_clock()
                rect = clock.info()['rect']
                probe('reg-set-dword', 'Window', 'X', 1, 'reg-set-dword', 'Window', 'Y', 1)
                if how == 'Alt+F4':
                    clock.focus()
                    key('alt+F4')
                    code = clock.wait()
                else:
                    code = clock.close()
                self.assertEqual(code, 0)
                self.assertEqual((reg_dword('Window', 'X'), reg_dword('Window', 'Y')), rect[:2])

    def test_minimised_close_stores_the_restored_position(self):
        probe('reg-set-dword', 'Window', 'X', 321, 'reg-set-dword', 'Window', 'Y', 234)
        clock = self.start_clock()
        self.assertEqual(probe('minimize'), ['ok'])
        self.assertTrue(settle())
        self.assertTrue(clock.info()['iconic'])
        self.assertEqual(clock.close(), 0)
        self.assertEqual((reg_dword('Window', 'X'), reg_dword('Window', 'Y')), (321, 234))


if __name__ == '__main__':
    unittest.main()
