"""The clock's right-button menu and the platform's dialogs it opens (the background and font
choosers, message boxes), driven with real clicks and keys."""
import os
import shutil
import subprocess
import tempfile

from .facts import CHOOSE_FONT_COMMAND, DIALOG_CLASS, MENU_CLASS, UNREADABLE
from .probe import probe, settle, wait_for, windows_of_class
from .process import ClockTestCase
from .scale import CAPTION_POINT, CLIENT_SIZE, TIME_TEXT, at
from .screen import click, close_to, park_pointer, pointer_to, screenshot, xdotool, key

# The menu's items, top to bottom.
CHOOSE_BACKGROUND, CLOCK_TYPE, TOP_MOST, TITLE_BAR, EXIT, HOURLY, QUIET_NIGHTS = range(7)
MENU_ITEMS = 7

MAGENTA = (255, 0, 255)  # the analog face's numerals
WHITE = (255, 255, 255)  # the digital face's time
# A client point that no face or button draws over in the digital face.
BACKGROUND_POINT = at(50, 50)


def windows_path(path):
    return 'Z:' + str(path).replace('/', '\\')


def open_menus():
    return windows_of_class(MENU_CLASS)


def message_boxes(timeout=0.0):
    """The boxes that say a picture cannot be read, waited for up to timeout seconds."""
    return wait_for(lambda: [w for w in windows_of_class(DIALOG_CLASS) if UNREADABLE in w.get('children', '')],
                    timeout, every=0.1)


# A key pressed before a new box has taken the focus goes to the window that had it, so Return
# is pressed again until the box has closed, as a user would.
DISMISS_PRESSES = 5
DISMISS_WAIT_SECONDS = 2.0


def dismiss_message(box):
    """Closes a message box with the pointer on it and Return; whether it closed."""
    left, top, right, _ = box['rect']
    pointer_to((left + right) // 2, top + 8)
    for _ in range(DISMISS_PRESSES):
        key('Return')
        if wait_for(lambda: not message_boxes(), DISMISS_WAIT_SECONDS, every=0.1):
            return True
    return False


def dialog_lines():
    """The probe's lines for every dialog on the desktop, message boxes among them."""
    return [line for line in probe('windows', DIALOG_CLASS) if not line.startswith('end')]


def wait_for_dialog_lines(timeout=30):
    return wait_for(dialog_lines, timeout, every=0.2)


def item_centre(menu, index):
    left, top, right, bottom = menu['rect']
    return (left + right) // 2, top + (bottom - top) * (2 * index + 1) // (2 * MENU_ITEMS)


def check_mark_pixels(shot, menu, index):
    """Dark pixels in the check-mark column of one item."""
    left, top, _, bottom = menu['rect']
    item_top = top + (bottom - top) * index // MENU_ITEMS
    item_bottom = top + (bottom - top) * (index + 1) // MENU_ITEMS
    return sum(1 for p in shot.region(left + 2, item_top + 2, left + 16, item_bottom - 2) if sum(p) < 200)


def face_of(shot, origin):
    ox, oy = origin
    client = shot.region(ox, oy, ox + CLIENT_SIZE[0], oy + CLIENT_SIZE[1])
    magenta = sum(1 for p in client if close_to(p, MAGENTA, 8))
    left, top, right, bottom = TIME_TEXT
    white_time = sum(1 for p in shot.region(ox + left, oy + top, ox + right, oy + bottom) if close_to(p, WHITE, 8))
    if magenta and not white_time:
        return 'analog'
    if white_time and not magenta:
        return 'digital'
    return f'unclear (magenta {magenta}, white {white_time})'


class MenuCase(ClockTestCase):
    def fresh_clock(self, **options):
        """A clock started from only the given Option values (for the cases of a table)."""
        for clock in self.clocks:
            clock.kill()
        self.assertEqual(probe('reg-clear'), ['ok'])
        for name, value in options.items():
            probe('reg-set-dword', 'Option', name, value)
        return self.start_clock()

    def right_click_menu(self, clock, point):
        """Opens the menu with a real right click at a client point; the one menu that opened."""
        ox, oy = clock.client_origin()
        click(ox + point[0], oy + point[1], button=3)
        wait_for(open_menus, 2.0)
        # Everything the click queued is handled: a second menu would be open now.
        self.assertTrue(settle())
        menus = open_menus()
        self.assertEqual(len(menus), 1, menus)
        return menus[0]

    def choose(self, clock, index, point=CAPTION_POINT):
        menu = self.right_click_menu(clock, point)
        click(*item_centre(menu, index))
        self.assertEqual(wait_for(lambda: not open_menus(), 5.0), True)
        # The command the item sent is handled.
        settle()
        self.assertEqual(open_menus(), [])

    def assert_no_second_menu(self):
        """The menu closed, and none opened after it from what was still queued."""
        wait_for(lambda: not open_menus(), 5.0)
        self.assertTrue(settle())
        self.assertEqual(open_menus(), [])

    def wait_face(self, clock, face, name):
        """The face shown, once the screen shows the one expected (or the time is up)."""
        origin = clock.client_origin()
        park_pointer()
        shown = wait_for(lambda: face_of(screenshot(name), origin) == face, 5.0, every=0.1)
        return face if shown else face_of(screenshot(name), origin)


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
        dialogs = wait_for(lambda: (lambda d: (d,) if bool(d) == present else None)(windows_of_class(DIALOG_CLASS)),
                           5.0, every=0.1)
        if not dialogs:
            self.fail(f'dialogs {"missing" if present else "still open"}: {windows_of_class(DIALOG_CLASS)}')
        if not present:
            # What the clock does once its dialog is closed (storing the choice) is done.
            settle()
        return dialogs[0]

    def focus_dialog(self, dialog):
        """Keys go to the window under the pointer: rest it on the dialog's title."""
        left, top, right, _ = dialog['rect']
        pointer_to((left + right) // 2, top + 8)

    def open_file_dialog(self, clock):
        menu = self.right_click_menu(clock, CAPTION_POINT)
        click(*item_centre(menu, CHOOSE_BACKGROUND))
        dialog = self.wait_dialog()[0]
        self.assertEqual(dialog['title'], '開く')
        self.focus_dialog(dialog)
        return dialog

    def open_font_dialog(self):
        self.assertEqual(probe('command', CHOOSE_FONT_COMMAND), ['ok'])
        dialog = self.wait_dialog()[0]
        self.assertEqual(dialog['title'], 'フォントの指定')
        self.focus_dialog(dialog)
        return dialog

    def confirm_file_dialog(self):
        """Return in the file dialog, and what follows from it handled: the dialog closed or
        showing a box of its own, the picture loaded or its message shown."""
        key('Return')
        wait_for(lambda: not [d for d in windows_of_class(DIALOG_CLASS) if d['title'] == '開く'], 1.0, every=0.05)
        settle()

    def choose_file(self, clock, path):
        self.open_file_dialog(clock)
        name = windows_path(path)
        if name.isascii():
            xdotool('type', '--delay', '20', name)
        else:
            # Keys make no kanji here (no input method): the text goes in as one would leave it.
            self.assertEqual(probe('dialog-text', name.encode('utf-16-le').hex()), ['ok'])
        self.confirm_file_dialog()

    def background_colour(self, clock, name):
        ox, oy = clock.client_origin()
        park_pointer()
        settle()
        shot = screenshot(name, crop=(ox - 10, oy - 30, ox + CLIENT_SIZE[0] + 10, oy + CLIENT_SIZE[1] + 10))
        return shot.pixel(ox + BACKGROUND_POINT[0], oy + BACKGROUND_POINT[1])
