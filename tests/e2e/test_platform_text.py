"""Every text the platform draws for the clock, in the font it draws it with: the menu's items,
the window's title, the start-up message box's text and caption, and the two choosers'
titles. A character without a glyph in that font comes out as an empty box, so each must have
one; the screenshots show ink where the text is. The message and the digital face's font are
the same on every system code page."""
import unittest

from clockrig import (CAPTION_POINT, CODE_PAGES, MENU_ITEMS, RUN_DIR, ChooserCase, Clock, LocalClock, MenuCase, key,
                      missing_glyphs, park_pointer, pointer_to, probe, scaled_rect, screenshot, settle, title_strip,
                      wait_for, windows_path)


def ink(shot, left, top, right, bottom):
    """Pixels of the region that differ clearly from its most common colour (the background
    the text is drawn on)."""
    pixels = shot.region(left, top, right, bottom)
    background = max(set(pixels), key=pixels.count)
    return sum(1 for p in pixels if sum(abs(a - b) for a, b in zip(p, background)) > 150)


class GlyphChecks:
    def assert_glyphs(self, kind, text):
        face, missing = missing_glyphs(kind, text)
        self.assertEqual(missing, [], f'{text!r} has characters without glyphs in the {kind} font ({face})')

    def assert_title_inked(self, info, name, icon=False):
        """Ink in the title bar's text strip: left of the caption buttons, and right of the
        system-menu icon where the window has one."""
        left, top, right, bottom = title_strip(info, icon)
        strip = (left + 1, top + 3, right - 1, bottom - 3)
        # On a large screen the caption buttons leave the clock's title a few columns only.
        enough = min(15, 2 * (strip[2] - strip[0]))
        # A window just shown may not be painted yet.
        inked = wait_for(lambda: ink(screenshot(name, crop=info['rect']), *strip) > enough, 5, every=0.2)
        self.assertTrue(inked, f'no title text on {info["title"]!r} in {strip}')


class MenuAndTitle(GlyphChecks, MenuCase):
    def test_menu_items_and_the_window_title(self):
        line = probe('menu-texts', windows_path(RUN_DIR / 'VELQUIN.exe'))[0]
        items = [bytes.fromhex(item).decode('utf-16-le') for item in line.split()]
        self.assertEqual(len(items), MENU_ITEMS, line)
        for item in items:
            with self.subTest(item=item):
                self.assert_glyphs('menu', item)

        clock = self.start_clock()
        info = clock.info()
        self.assertEqual(info['title'], 'VELQUIN')
        self.assert_glyphs('caption', info['title'])
        self.assert_title_inked(info, 'text-clock-title', icon=True)

        # The items' ink; test_menu counts it item by item.
        menu = self.right_click_menu(clock, CAPTION_POINT)
        left, top, right, bottom = menu['rect']
        shot = screenshot('text-menu', crop=(left - 4, top - 4, right + 4, bottom + 4))
        self.assertGreater(ink(shot, left + 18, top + 2, right - 4, bottom - 2), 20 * MENU_ITEMS)
        key('Escape')
        self.assert_no_second_menu()


class MessageBox(GlyphChecks, ChooserCase):
    def test_the_unreadable_picture_message_and_its_caption(self):
        folder = self.run_folder_copy(with_background=False, with_sound=False)
        for code_page in CODE_PAGES:
            with self.subTest(code_page=code_page):
                self.end_clocks()
                clock = Clock(folder=folder, code_page=code_page)
                self.clocks.append(clock)
                clock.start(wait=False)
                box = self.wait_dialog()[0]
                statics = [part.split(']', 1)[1].strip() for part in box['children'].split('[')[1:]
                           if part.startswith('Static]')]
                message = next((text for text in statics if text), '')
                self.assertEqual(message, 'ファイルが読めません')
                self.assert_glyphs('message', message)
                self.assertTrue(box['title'])
                self.assert_glyphs('caption', box['title'])

                self.assert_title_inked(box, f'text-message-box-{code_page}')
                left, top, right, bottom = box['rect']
                ox, oy = box['origin']
                # The text lies right of the error icon, above the OK button.
                body = (ox + 50, oy + 5, right - 5, oy + 45)
                shot = lambda: screenshot(f'text-message-box-body-{code_page}', crop=box['rect'])
                self.assertTrue(wait_for(lambda: ink(shot(), *body) > 40, 5, every=0.2), 'no message text')
                pointer_to((left + right) // 2, top + 8)
                key('Return')
                clock.wait_visible()
                self.assertEqual(clock.close(), 0)


class FaceFont(MenuCase):
    def test_the_digital_face_has_the_same_font_on_every_code_page(self):
        # The year and the date at a fixed local time (the time text moves): drawn in the face
        # font the clock names, they come out the same; another face would change the glyphs.
        local = LocalClock(hour=9)
        strips = {}
        for code_page in CODE_PAGES:
            clock = self.start_clock(tz=local.tz, code_page=code_page)
            ox, oy = clock.client_origin()
            park_pointer()
            settle()
            left, top, right, bottom = scaled_rect(0, 0, 110, 30)
            shot = screenshot(f'text-face-font-{code_page}', crop=(ox + left, oy + top, ox + right, oy + bottom))
            # The year and the date, below the strip's first rows.
            left, top, right, bottom = scaled_rect(0, 4, 110, 28)
            strip = (ox + left, oy + top, ox + right, oy + bottom)
            strips[code_page] = shot.region(*strip)
            self.assertGreater(ink(shot, *strip), 40, f'no year or date at {code_page}')
            self.assertEqual(clock.close(), 0)
        for code_page in CODE_PAGES:
            with self.subTest(code_page=code_page):
                self.assertTrue(strips[code_page] == strips[932], f'the face at {code_page} differs from 932')


class ChooserTitles(GlyphChecks, ChooserCase):
    def test_the_background_and_font_choosers_titles(self):
        for code_page in CODE_PAGES:
            self.end_clocks()
            clock = self.start_clock(code_page=code_page)
            for opened, title in [(lambda: self.open_file_dialog(clock), '開く'),
                                  (self.open_font_dialog, 'フォントの指定')]:
                with self.subTest(code_page=code_page, title=title):
                    dialog = opened()
                    self.assertEqual(dialog['title'], title)
                    self.assert_glyphs('caption', dialog['title'])
                    self.assert_title_inked(dialog, f'text-chooser-{title}-{code_page}')
                    key('Escape')
                    self.wait_dialog(present=False)
            self.assertEqual(clock.close(), 0)


if __name__ == '__main__':
    unittest.main()
