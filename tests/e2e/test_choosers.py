"""The background chooser (the menu's first item) and the font chooser (command 40008) on the
real clock, driven through the platform's own dialogs with real keys."""
import os
import shutil
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from clockrig import (CODE_PAGES, DIALOG_CLASS, click, close_to, key, pointer_to, probe, reg_get,
                      reg_set_string_on_932, reg_string, reg_string_on_932, screenshot, windows_of_class,
                      windows_path, xdotool)
from test_menu import CHOOSE_BACKGROUND, MenuCase, item_centre

UNREADABLE = 'ファイルが読めません'
FONT_VALUES = ['Name', 'Height', 'Italic', 'Weight', 'UnderLine', 'StrikeOut', 'Color']
FONT_KEY = 'Font\\DigitalClock'
# A client point that no face or button draws over in the digital face.
BACKGROUND_POINT = (50, 50)
FONT_REPLACEMENTS = 'HKCU\\Software\\Wine\\Fonts\\Replacements'
# The choosers' DLL and the picture decoder's, loaded when first needed.
LATE_DLLS = {'comdlg32.dll', 'oleaut32.dll'}


def mapped_dlls(pid):
    """The lower-case names of the DLL files mapped into a process."""
    names = set()
    for line in Path(f'/proc/{pid}/maps').read_text().splitlines():
        fields = line.split(None, 5)
        if len(fields) == 6 and fields[5].lower().endswith('.dll'):
            names.add(fields[5].rsplit('/', 1)[-1].lower())
    return names


class ChooserCase(MenuCase):
    def setUp(self):
        super().setUp()
        self.pictures = tempfile.mkdtemp(prefix='velquin-pictures-')
        self.addCleanup(shutil.rmtree, self.pictures, True)

    def picture(self, name, colour):
        path = os.path.join(self.pictures, name)
        subprocess.run(['convert', '-size', '160x120', f'xc:rgb{colour}', path], check=True, timeout=60)
        return path

    def wait_dialog(self, present=True):
        for _ in range(50):
            dialogs = windows_of_class(DIALOG_CLASS)
            if bool(dialogs) == present:
                return dialogs
            time.sleep(0.1)
        self.fail(f'dialogs {"missing" if present else "still open"}: {dialogs}')

    def focus_dialog(self, dialog):
        """Keys go to the window under the pointer: rest it on the dialog's title."""
        left, top, right, _ = dialog['rect']
        pointer_to((left + right) // 2, top + 8)

    def open_file_dialog(self, clock):
        menu = self.right_click_menu(clock, (30, 50))
        click(*item_centre(menu, CHOOSE_BACKGROUND))
        dialog = self.wait_dialog()[0]
        self.assertEqual(dialog['title'], '開く')
        self.focus_dialog(dialog)
        return dialog

    def open_font_dialog(self):
        self.assertEqual(probe('command', 40008), ['ok'])
        dialog = self.wait_dialog()[0]
        self.assertEqual(dialog['title'], 'フォントの指定')
        self.focus_dialog(dialog)
        return dialog

    def choose_file(self, clock, path):
        self.open_file_dialog(clock)
        name = windows_path(path)
        if name.isascii():
            xdotool('type', '--delay', '20', name)
        else:
            # Keys make no kanji here (no input method): the text goes in as one would leave it.
            self.assertEqual(probe('dialog-text', name.encode('utf-16-le').hex()), ['ok'])
        key('Return')
        time.sleep(1.0)

    def background_colour(self, clock, name):
        ox, oy = clock.client_origin()
        pointer_to(1000, 750)
        time.sleep(0.3)
        shot = screenshot(name, crop=(ox - 10, oy - 30, ox + 120, oy + 120))
        return shot.pixel(ox + BACKGROUND_POINT[0], oy + BACKGROUND_POINT[1])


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
        time.sleep(0.5)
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
        first = screenshot('choosers-kept-1').region(ox + 8, oy + 92, ox + 80, oy + 108)
        time.sleep(1.2)
        second = screenshot('choosers-kept-2').region(ox + 8, oy + 92, ox + 80, oy + 108)
        self.assertNotEqual(first, second)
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
