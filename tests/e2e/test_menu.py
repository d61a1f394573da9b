"""The right-button menu on the real clock: where it opens, that it opens once, what it shows,
and what each of its switches does to the window and the registry."""
import unittest

from clockrig import (BUTTON_POINT, CAPTION_POINT, CLIENT_SIZE, CLOCK_TYPE, EXIT, HOURLY, HTCAPTION, MENU_ITEMS,
                      QUIET_NIGHTS, TITLE_BAR, TOP_MOST, WS_CAPTION, WS_DLGFRAME, WS_EX_TOPMOST, MenuCase, check_mark_pixels, click, face_of,
                      key, open_menus, probe, reg_dword, screenshot, settle, title_strip, wait_for)


class Opening(MenuCase):
    def test_right_click_opens_the_menu_once_at_the_right_corner(self):
        clock = self.start_clock()
        info = clock.info()
        ox, oy = info['origin']
        strip = title_strip(info, icon=True)
        title_bar = ((strip[0] + strip[2]) // 2 - ox, (strip[1] + strip[3]) // 2 - oy)
        self.assertEqual(probe('hittest-screen', title_bar[0] + ox, title_bar[1] + oy), [str(HTCAPTION)])
        cases = [('caption area', CAPTION_POINT, (ox, oy)),
                 ('push button', BUTTON_POINT, (ox + BUTTON_POINT[0], oy + BUTTON_POINT[1])),
                 ('title bar', title_bar, (ox, oy))]
        for name, point, corner in cases:
            with self.subTest(where=name):
                menu = self.right_click_menu(clock, point)
                self.assertEqual(menu['rect'][:2], corner)
                key('Escape')
                self.assert_no_second_menu()
        # Dismissing sent no command: nothing stored, the window as it was.
        self.assertEqual(probe('reg-count', 'Option'), ['0'])
        self.assertEqual(clock.info()['style'], info['style'])
        self.assertTrue(clock.running())

    def test_items_and_check_marks_as_the_switches_stand(self):
        # The hourly sentence is on unless stored off.
        cases = [({'TopMost': 1, 'HideTitleBar': 0}, {TOP_MOST, HOURLY}),
                 ({'TopMost': 0, 'HideTitleBar': 0}, {HOURLY}),
                 ({'TopMost': 0, 'HideTitleBar': 7}, {TITLE_BAR, HOURLY}),
                 ({'HourlyAnnouncement': 0, 'NoHourlyAtNight': 1}, {QUIET_NIGHTS})]
        for stored, checked in cases:
            with self.subTest(stored=stored):
                clock = self.fresh_clock(**stored)
                menu = self.right_click_menu(clock, CAPTION_POINT)
                left, top, right, bottom = menu['rect']
                tag = '-'.join(f'{k}{v}' for k, v in stored.items())
                shot = screenshot(f'menu-{tag}', crop=(left - 4, top - 4, right + 4, bottom + 4))
                marks = {i for i in range(MENU_ITEMS) if check_mark_pixels(shot, menu, i) > 4}
                self.assertEqual(marks, checked)
                # Every item has its text (Japanese glyphs are dark pixels right of the mark).
                for i in range(MENU_ITEMS):
                    item_top = top + (bottom - top) * i // MENU_ITEMS
                    text = shot.region(left + 18, item_top + 2, right - 4, item_top + (bottom - top) // MENU_ITEMS - 2)
                    self.assertGreater(sum(1 for p in text if sum(p) < 200), 20, f'item {i}')
                key('Escape')
                self.assert_no_second_menu()

    def test_the_system_menu_stays_on_the_icon_and_alt_space(self):
        clock = self.start_clock()
        clock_menu = self.right_click_menu(clock, CAPTION_POINT)
        key('Escape')
        self.assert_no_second_menu()
        info = clock.info()
        left, top = info['rect'][:2]
        ox, oy = info['origin']
        icon = (left + 10, (top + oy) // 2)

        def size(menu):
            return menu['rect'][2] - menu['rect'][0], menu['rect'][3] - menu['rect'][1]

        for how in ['left click on the icon', 'right click on the icon', 'Alt+Space']:
            with self.subTest(how=how):
                if how == 'Alt+Space':
                    clock.focus()
                    key('alt+space')
                else:
                    click(*icon, button=1 if how.startswith('left') else 3)
                wait_for(open_menus, 2.0)
                self.assertTrue(settle())
                menus = open_menus()
                self.assertEqual(len(menus), 1, menus)
                self.assertNotEqual(size(menus[0]), size(clock_menu))
                # The first Esc closes the system menu, the second leaves the menu mode it started.
                key('Escape')
                wait_for(lambda: not open_menus(), 2.0)
                settle()
                key('Escape')
                self.assert_no_second_menu()
        self.assertEqual(probe('reg-count', 'Option'), ['0'])
        self.assertEqual(clock.info()['style'], info['style'])

    def test_a_click_elsewhere_sends_nothing(self):
        clock = self.start_clock()
        before = clock.info()
        self.right_click_menu(clock, CAPTION_POINT)
        click(900, 700)
        self.assert_no_second_menu()
        self.assertEqual(probe('reg-count', 'Option'), ['0'])
        self.assertEqual(clock.info()['style'], before['style'])
        self.assertEqual(clock.info()['exstyle'], before['exstyle'])
        self.assertTrue(clock.running())


class Switches(MenuCase):
    def test_clock_type_switch_changes_the_face_and_is_stored(self):
        # A stored 7 shows the analog face; the switch then gives exactly 0 and 1.
        for stored, expected in [(None, [1, 0]), (7, [0, 1])]:
            with self.subTest(stored=stored):
                clock = self.fresh_clock(**({} if stored is None else {'ClockType': stored}))
                face = {0: 'digital', 1: 'analog'}
                start_face = 'digital' if not stored else 'analog'
                self.assertEqual(face_of(screenshot('menu-face-start'), clock.client_origin()), start_face)
                for step, value in enumerate(expected):
                    self.choose(clock, CLOCK_TYPE, BUTTON_POINT if step else CAPTION_POINT)
                    self.assertEqual(reg_dword('Option', 'ClockType'), value)
                    self.assertEqual(self.wait_face(clock, face[value], f'menu-face-{stored}-{step}'), face[value])

    def test_top_most_switch_changes_the_band_and_is_stored(self):
        clock = self.start_clock()
        self.assertEqual(probe('zorder'), ['topmost=0 above=0'])
        for value in [1, 0]:
            self.choose(clock, TOP_MOST)
            self.assertEqual(reg_dword('Option', 'TopMost'), value)
            self.assertEqual(bool(clock.info()['exstyle'] & WS_EX_TOPMOST), bool(value))
            self.assertEqual(probe('zorder')[0].split()[0], f'topmost={value}')

    def test_title_bar_switch_keeps_the_client_area_the_corner_and_the_band(self):
        for top_most in [0, 1]:
            with self.subTest(top_most=top_most):
                clock = self.fresh_clock(TopMost=top_most)
                before = clock.info()
                for value in [1, 0]:
                    self.choose(clock, TITLE_BAR)
                    self.assertEqual(reg_dword('Option', 'HideTitleBar'), value)
                    info = clock.info()
                    # Hidden keeps the thin border: the dialog frame is what goes.
                    self.assertEqual(info['style'] & WS_CAPTION, WS_CAPTION & ~WS_DLGFRAME if value else WS_CAPTION)
                    self.assertEqual(info['client'], CLIENT_SIZE)
                    self.assertEqual(info['rect'][:2], before['rect'][:2])
                    self.assertEqual(info['exstyle'] & WS_EX_TOPMOST, WS_EX_TOPMOST if top_most else 0)
                    self.assertEqual(probe('zorder')[0].split()[0], f'topmost={top_most}')
                    self.assertEqual(reg_dword('Option', 'TopMost'), top_most)
                # The next menu still marks the top-most switch as it stands.
                menu = self.right_click_menu(clock, CAPTION_POINT)
                shot = screenshot(f'menu-after-title-bar-{top_most}')
                self.assertEqual(check_mark_pixels(shot, menu, TOP_MOST) > 4, bool(top_most))
                key('Escape')
                self.assert_no_second_menu()

    def test_hourly_switches_are_stored_at_once(self):
        # The hourly sentence on by default, quiet nights off; each choice flips and stores one.
        for item, name, values in [(HOURLY, 'HourlyAnnouncement', [0, 1]), (QUIET_NIGHTS, 'NoHourlyAtNight', [1, 0])]:
            with self.subTest(name):
                clock = self.fresh_clock()
                for value in values:
                    self.choose(clock, item)
                    self.assertEqual(reg_dword('Option', name), value)
                    menu = self.right_click_menu(clock, CAPTION_POINT)
                    shot = screenshot(f'menu-after-{name}-{value}')
                    self.assertEqual(check_mark_pixels(shot, menu, item) > 4, bool(value))
                    key('Escape')
                    self.assert_no_second_menu()

    def test_exit_stores_the_position_and_ends_with_0(self):
        probe('reg-set-dword', 'Window', 'X', 260, 'reg-set-dword', 'Window', 'Y', 170)
        clock = self.start_clock()
        rect = clock.info()['rect']
        probe('reg-set-dword', 'Window', 'X', 1, 'reg-set-dword', 'Window', 'Y', 1)
        self.choose(clock, EXIT, BUTTON_POINT)
        self.assertEqual(clock.wait(), 0)
        self.assertEqual((reg_dword('Window', 'X'), reg_dword('Window', 'Y')), rect[:2])
        self.assertEqual(rect[:2], (260, 170))


if __name__ == '__main__':
    unittest.main()
