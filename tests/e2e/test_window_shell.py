"""The main window as the user meets it: class, title, size, styles, place, and closing."""
import unittest

from clockrig import (ClockTestCase, WS_CAPTION, WS_EX_CLIENTEDGE, WS_MAXIMIZEBOX, WS_MINIMIZEBOX, WS_SYSMENU,
                      WS_THICKFRAME, WS_VISIBLE, probe, reg_dword)


class FirstStart(ClockTestCase):
    def test_window_class_title_size_and_style(self):
        clock = self.start_clock()
        info = clock.info()
        self.assertEqual(info['class'], 'Window')
        self.assertEqual(info['title'], 'VELQUIN')
        self.assertEqual(info['client'], (110, 110))
        self.assertEqual(info['style'] & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE),
                         WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE)
        self.assertEqual(info['style'] & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0)
        self.assertEqual(info['exstyle'] & WS_EX_CLIENTEDGE, WS_EX_CLIENTEDGE)
        self.assertEqual(clock.close(), 0)


if __name__ == '__main__':
    unittest.main()
