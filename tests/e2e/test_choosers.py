"""The background chooser (the menu's first item) and the font chooser (command 40008) on the
real clock, driven through the platform's own dialogs with real keys."""
import os
import subprocess
import unittest

from clockrig import (CODE_PAGES, DIALOG_CLASS, TIME_TEXT, UNREADABLE, ChooserCase, close_to, key, mapped_dlls,
                      probe, reg_get, reg_set_string_on_932, reg_string, reg_string_on_932, screenshot, settle,
                      wait_for, windows_of_class, windows_path)

FONT_VALUES = ['Name', 'Height', 'Italic', 'Weight', 'UnderLine', 'StrikeOut', 'Color']
FONT_KEY = 'Font\\DigitalClock'
FONT_REPLACEMENTS = 'HKCU\\Software\\Wine\\Fonts\\Replacements'
# The choosers' DLL and the picture decoder's, loaded when first needed.
LATE_DLLS = {'comdlg32.dll', 'oleaut32.dll'}


class BackgroundChooser(ChooserCase):
    def test_chosen_gif_and_jpeg_are_stored_and_shown(self):
        clock = self.start_clock()
        before = self.background_colour(clock, 'choosers-default')
        for name, colour in [('red.gif', (220, 30, 30)), ('blue.jpg', (30, 40, 210))]:
            with self.subTest(picture=name):
                path = self.picture(name, colour)
                self.assertFalse(close_to(before, colour), before)
                self.choose_file(clock, path)
                self.assertEqual(windows_of_class(DIALOG_CLASS), [])
                self.assertEqual(reg_string('Background', 'File'), windows_path(path))
                self.assertTrue(close_to(self.background_colour(clock, f'choosers-{name}'), colour))

    def test_the_dialogs_and_the_decoder_come_when_first_needed(self):
        # Without the voice: under Wine the sound system loads the decoder's DLL for itself.
        clock = self.start_clock(folder=self.run_folder_copy(with_sound=False))
        at_start = mapped_dlls(clock.pid())
        self.assertIn('user32.dll', at_start, 'the list shows no system DLL at all')
        self.assertEqual(at_start & LATE_DLLS, set())
        colour = (40, 190, 60)
        self.choose_file(clock, self.picture('green.gif', colour))
        self.assertTrue(close_to(self.background_colour(clock, 'choosers-late-gif'), colour))
        self.assertEqual(mapped_dlls(clock.pid()) & LATE_DLLS, LATE_DLLS)

    def test_a_picture_with_a_japanese_name_is_chosen_on_every_code_page(self):
        # Stored so that a clock of narrow calls on a Japanese system reads the same path.
        folder = os.path.join(self.pictures, '画像')
        os.mkdir(folder)
        for code_page, colour in zip(CODE_PAGES, [(200, 40, 40), (40, 60, 200), (40, 180, 60)]):
            with self.subTest(code_page=code_page):
                self.end_clocks()
                clock = self.start_clock(code_page=code_page)
                path = self.picture(os.path.join('画像', f'背景{code_page}.gif'), colour)
                self.choose_file(clock, path)
                self.assertEqual(windows_of_class(DIALOG_CLASS), [])
                self.assertEqual(reg_string('Background', 'File'), windows_path(path))
                self.assertEqual(reg_string_on_932('Background', 'File'), windows_path(path))
                self.assertTrue(close_to(self.background_colour(clock, f'choosers-japanese-{code_page}'), colour))
                self.assertEqual(clock.close(), 0)

    def test_cancelling_the_file_dialog_changes_nothing(self):
        probe('reg-set-sz', 'Background', 'File', 'bgimage.bmp')
        clock = self.start_clock()
        before = self.background_colour(clock, 'choosers-before-cancel')
        self.open_file_dialog(clock)
        key('Escape')
        self.wait_dialog(present=False)
        settle()
        self.assertEqual(reg_string('Background', 'File'), 'bgimage.bmp')
        self.assertEqual(self.background_colour(clock, 'choosers-after-cancel'), before)
        self.assertTrue(clock.running())

    def test_unreadable_picture_keeps_the_old_one_and_says_so(self):
        clock = self.start_clock()
        good = self.picture('green.gif', (30, 200, 40))
        self.choose_file(clock, good)
        broken = os.path.join(self.pictures, 'broken.jpg')
        with open(broken, 'wb') as out:
            out.write(os.urandom(4096))
        self.choose_file(clock, broken)
        boxes = self.wait_dialog()
        self.assertEqual(len(boxes), 1, boxes)
        self.assertIn(UNREADABLE, boxes[0]['children'])
        left, top, right, bottom = boxes[0]['rect']
        screenshot('choosers-unreadable-message', crop=(left, top, right, bottom))
        self.focus_dialog(boxes[0])
        key('Return')
        self.wait_dialog(present=False)
        self.assertEqual(reg_string('Background', 'File'), windows_path(good))
        # Still the old picture, and still ticking: the time text changes from second to second.
        ox, oy = clock.client_origin()
        self.assertTrue(close_to(self.background_colour(clock, 'choosers-kept-1'), (30, 200, 40)))
        area = (ox + TIME_TEXT[0], oy + TIME_TEXT[1], ox + TIME_TEXT[2], oy + TIME_TEXT[3])
        first = screenshot('choosers-kept-1').region(*area)
        # Within the 1.2 s that hold a change of the second.
        self.assertTrue(wait_for(lambda: screenshot('choosers-kept-2').region(*area) != first, 1.2, every=0.1))
        self.assertTrue(clock.running())


class FontChooser(ChooserCase):
    def font_values(self):
        return {name: reg_get(FONT_KEY, name) for name in FONT_VALUES}

    def test_confirming_writes_all_seven_values_from_the_stored_choice(self):
        # A face whose name fills the 31 bytes of the record, made to exist by the platform's
        # font replacement; the stored name runs on past it.
        face = 'VelquinTestFaceNamedInThirtyOne'
        self.assertEqual(len(face), 31)
        subprocess.run(['wine', 'reg', 'add', FONT_REPLACEMENTS, '/v', face, '/d', 'IPAMincho', '/f'],
                       capture_output=True, check=True, timeout=60)
        self.addCleanup(subprocess.run, ['wine', 'reg', 'delete', FONT_REPLACEMENTS, '/v', face, '/f'],
                        capture_output=True, timeout=60)
        cases = [({'Name': face + 'AndMoreBytes', 'Height': 24, 'Italic': 257, 'Weight': 700},
                  {'Name': face, 'Height': -24, 'Italic': 1, 'Weight': 700}),
                 ({'Name': face, 'Height': -24, 'Italic': 256, 'Weight': 400},
                  {'Name': face, 'Height': -24, 'Italic': 0, 'Weight': 400})]
        for stored, written in cases:
            with self.subTest(stored=stored):
                clock = self.fresh_clock()
                probe('reg-set-sz', FONT_KEY, 'Name', stored['Name'])
                for name in ['Height', 'Italic', 'Weight']:
                    probe('reg-set-dword', FONT_KEY, name, stored[name])
                dialog = self.open_font_dialog()
                left, top, right, bottom = dialog['rect']
                screenshot(f'choosers-font-{written["Italic"]}', crop=(left, top, right, bottom))
                key('Return')
                self.wait_dialog(present=False)
                values = self.font_values()
                self.assertEqual(reg_string(FONT_KEY, 'Name'), written['Name'])
                for name in ['Height', 'Italic', 'Weight']:
                    self.assertEqual(values[name], ('dword', written[name]), name)
                self.assertEqual(values['UnderLine'], ('dword', 0))
                self.assertEqual(values['StrikeOut'], ('dword', 0))
                self.assertEqual(values['Color'], ('dword', 0))
                self.assertTrue(clock.running())

    def test_a_japanese_face_name_stored_on_a_japanese_system_comes_back_on_every_code_page(self):
        # Stored by the narrow calls under 932, as the clock of before stored it; read into the
        # dialog and written back on each code page, and readable by those calls again.
        face = 'ＭＳ 明朝'
        for code_page in CODE_PAGES:
            with self.subTest(code_page=code_page):
                self.end_clocks()
                self.assertEqual(probe('reg-clear'), ['ok'])
                clock = self.start_clock(code_page=code_page)
                self.assertTrue(reg_set_string_on_932(FONT_KEY, 'Name', face))
                probe('reg-set-dword', FONT_KEY, 'Height', -16)
                self.open_font_dialog()
                key('Return')
                self.wait_dialog(present=False)
                self.assertEqual(reg_string(FONT_KEY, 'Name'), face)
                self.assertEqual(reg_string_on_932(FONT_KEY, 'Name'), face)
                self.assertEqual(reg_get(FONT_KEY, 'Height'), ('dword', -16))
                self.assertEqual(clock.close(), 0)

    def test_cancelling_the_font_dialog_writes_nothing(self):
        self.start_clock()
        probe('reg-set-dword', FONT_KEY, 'Height', 24)
        self.open_font_dialog()
        key('Escape')
        self.wait_dialog(present=False)
        self.assertEqual(probe('reg-count', FONT_KEY), ['1'])
        self.assertEqual(reg_get(FONT_KEY, 'Height'), ('dword', 24))


if __name__ == '__main__':
    unittest.main()
