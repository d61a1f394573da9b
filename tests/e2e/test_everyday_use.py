"""What users do every day with the real clock: pictures from folders of their own, a picture
that went missing, a photograph picked from the chooser's list, and a second start while the
clock runs."""
import shutil
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from clockrig import (BACKGROUND_POINT, BUTTON_POINT, BUTTON_RECT, CHOOSE_BACKGROUND_COMMAND, CLOCK_CLASS, CLOCK_TITLE,
                      DIALOG_CLASS, RUN_DIR, TIME_TEXT, UNREADABLE, WHITE, Clock, LocalClock, VoiceTestCase, click,
                      client_rect, close_to, hearing_problem, key, own_clock_pids, pointer_to, probe, reg_dword,
                      reg_set_string, reg_string, scaled_rect, screenshot, time_clips, windows_of_class, windows_path,
                      xdotool)

def clock_windows():
    return [w for w in windows_of_class(CLOCK_CLASS) if w['title'] == CLOCK_TITLE]


class EverydayCase(VoiceTestCase):
    def setUp(self):
        super().setUp()
        self.pictures = Path(tempfile.mkdtemp(prefix='velquin-album-'))
        self.addCleanup(shutil.rmtree, self.pictures, True)

    def picture(self, relative, colour, size='160x120'):
        path = self.pictures / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        subprocess.run(['convert', '-size', size, f'xc:rgb{colour}', str(path)], check=True, timeout=60)
        return path

    def wait_dialogs(self, present=True, timeout=10):
        deadline = time.time() + timeout
        dialogs = windows_of_class(DIALOG_CLASS)
        while bool(dialogs) != present and time.time() < deadline:
            time.sleep(0.1)
            dialogs = windows_of_class(DIALOG_CLASS)
        self.assertEqual(bool(dialogs), present, dialogs)
        return dialogs

    def open_chooser(self):
        self.assertEqual(probe('command', CHOOSE_BACKGROUND_COMMAND), ['ok'])
        dialog = self.wait_dialogs()[0]
        self.assertEqual(dialog['title'], '開く')
        # Keys go to the window under the pointer: rest it on the dialog's title.
        left, top, right, _ = dialog['rect']
        pointer_to((left + right) // 2, top + 8)
        return dialog

    def type_name(self, text):
        if text.isascii():
            xdotool('type', '--delay', '20', text)
        else:
            # Keys make no kanji here (no input method): the text goes in as one would leave it.
            self.assertEqual(probe('dialog-text', text.encode('utf-16-le').hex()), ['ok'])

    def show_folder(self, folder):
        """Opens the chooser and takes it into a folder, as a user browsing there would."""
        dialog = self.open_chooser()
        self.type_name(windows_path(folder) + '\\')
        key('Return')
        time.sleep(0.8)
        self.assertEqual(len(self.wait_dialogs()), 1)
        return dialog

    def choose(self, path):
        """Picks a picture as a user does: into its folder first, then its name."""
        self.show_folder(path.parent)
        self.type_name(path.name)
        key('Return')
        self.wait_dialogs(present=False)
        time.sleep(0.5)

    def frame(self, clock, name):
        """The client area on the screen, with the pointer out of the way."""
        pointer_to(1000, 750)
        time.sleep(0.3)
        ox, oy = clock.client_origin()
        shot = screenshot(name, crop=client_rect((ox, oy)))
        return shot, ox, oy

    def assert_tells_the_time(self, clock, name):
        """The time in white at the bottom left, changing from second to second, and the button."""
        first, ox, oy = self.frame(clock, name + '-1')
        time.sleep(1.2)
        second, _, _ = self.frame(clock, name + '-2')
        left, top, right, bottom = TIME_TEXT
        time_now = first.region(ox + left, oy + top, ox + right, oy + bottom)
        self.assertGreater(sum(1 for p in time_now if close_to(p, WHITE, 8)), 20, 'no time drawn')
        self.assertNotEqual(time_now, second.region(ox + left, oy + top, ox + right, oy + bottom),
                            'the time does not move')
        # The date and year in the top rows, in their own colours, not black.
        left, top, right, bottom = scaled_rect(0, 0, 110, 28)
        top_rows = first.region(ox + left, oy + top, ox + right, oy + bottom)
        self.assertGreater(sum(1 for p in top_rows if sum(p) > 200), 40, 'no date drawn')
        left, top, right, bottom = BUTTON_RECT
        button = first.region(ox + left + 1, oy + top + 1, ox + right - 1, oy + bottom - 1)
        self.assertGreater(len(set(button)), 2, 'no button drawn')
        return first.pixel(ox + BACKGROUND_POINT[0], oy + BACKGROUND_POINT[1])

    def heard_click(self, clock, local, folder):
        """Clicks the push button and checks the sentence is heard whole from the clock's clips."""
        already = len(self.wait_for_sound(0))
        ox, oy = clock.client_origin()
        before = local.now()
        click(ox + BUTTON_POINT[0], oy + BUTTON_POINT[1])
        after = local.now()
        said = self.wait_for_sound(already + 1)[already:]
        candidates = [time_clips(before), time_clips(after)]
        problems = [hearing_problem(said, folder, clips) for clips in candidates]
        self.assertIn(None, problems, problems[0])


class VoiceAfterAChoice(EverydayCase):
    def test_the_whole_sentence_is_heard_after_a_picture_from_another_folder(self):
        # Started from a folder of its own, as a shortcut's "start in" folder gives it; one row
        # with the program elsewhere, so that no search beside the program finds the clips.
        for code_page, program_apart in [(932, True), (1252, False)]:
            with self.subTest(code_page=code_page, program_apart=program_apart):
                self.end_clocks()
                self.capture.unlink(missing_ok=True)
                folder = self.run_folder_copy()
                exe = folder / 'VELQUIN.exe'
                if program_apart:
                    apart = Path(tempfile.mkdtemp(prefix='velquin-program-'))
                    self.addCleanup(shutil.rmtree, apart, True)
                    exe = Path(shutil.move(str(exe), apart / 'VELQUIN.exe'))
                local = LocalClock(hour=9)
                clock = self.start_clock(folder=folder, exe=exe, tz=local.tz, home=self.home, code_page=code_page)
                self.wait_for_sound(1)
                path = self.picture(f'写真{code_page}/空.gif', (200, 60, 40))
                self.choose(path)
                self.assertEqual(reg_string('Background', 'File'), windows_path(path))
                self.heard_click(clock, local, folder)
                self.assertEqual(clock.close(), 0)


class FolderLetGo(EverydayCase):
    def rename(self, folder, new_name):
        """Renames a folder as a Windows program does (the platform refuses while a process holds
        it); whether it happened, seen from the file system."""
        subprocess.run(['wine', 'cmd', '/c', 'ren', windows_path(folder), new_name], capture_output=True,
                       timeout=60)
        return (folder.parent / new_name).is_dir() and not folder.exists()

    def test_the_folder_the_chooser_showed_can_be_renamed(self):
        for picked in (True, False):
            with self.subTest(picked=picked):
                self.end_clocks()
                self.assertEqual(probe('reg-clear'), ['ok'])
                folder = self.pictures / f'album{int(picked)}'
                path = self.picture(folder / 'sea.gif', (30, 60, 200))
                clock = self.start_clock()
                if picked:
                    self.choose(path)
                    self.assertEqual(reg_string('Background', 'File'), windows_path(path))
                else:
                    self.show_folder(folder)
                    key('Escape')
                    self.wait_dialogs(present=False)
                self.assertTrue(self.rename(folder, folder.name + '-renamed'), 'the folder is held')
                self.assertTrue(clock.running())
                self.assertEqual(clock.close(), 0)


class UnreadableAtStart(EverydayCase):
    def start_with_message(self, folder, stored):
        """Starts the clock with a stored picture it cannot read, and answers the message."""
        self.assertTrue(reg_set_string('Background', 'File', stored))
        clock = Clock(folder=folder, home=self.home)
        self.clocks.append(clock)
        # The window stays hidden while the message is up.
        clock.start(wait=False)
        boxes = self.wait_dialogs(timeout=60)
        self.assertEqual(len(boxes), 1, boxes)
        self.assertIn(UNREADABLE, boxes[0]['children'])
        left, top, right, _ = boxes[0]['rect']
        pointer_to((left + right) // 2, top + 8)
        key('Return')
        self.wait_dialogs(present=False)
        clock.wait_visible()
        return clock

    def test_a_missing_picture_leaves_a_clock_that_tells_the_time(self):
        default_colour = None
        for with_default in (True, False):
            with self.subTest(with_default=with_default):
                self.end_clocks()
                folder = self.run_folder_copy(with_background=with_default)
                stored = windows_path(self.pictures / 'unplugged' / 'photo.jpg')
                clock = self.start_with_message(folder, stored)
                colour = self.assert_tells_the_time(clock, f'everyday-missing-{int(with_default)}')
                if with_default:
                    default_colour = colour
                    self.assertFalse(close_to(colour, (0, 0, 0), 8), 'black where the default picture is')
                else:
                    self.assertEqual(colour, (0, 0, 0))
                self.assertEqual(reg_string('Background', 'File'), stored)
                self.assertEqual(clock.close(), 0)
                self.assertEqual(reg_string('Background', 'File'), stored)
        self.assertIsNotNone(default_colour)


class ChooserList(EverydayCase):
    def test_a_photograph_is_picked_from_the_first_filters_list(self):
        folder = self.pictures / 'photos'
        path = self.picture(folder / 'beach.jpg', (230, 180, 40))
        clock = self.start_clock()
        self.show_folder(folder)
        # From the name box to the list of files, where the first one is picked.
        key('shift+Tab')
        time.sleep(0.2)
        key('Home')
        time.sleep(0.2)
        key('Return')
        self.wait_dialogs(present=False)
        time.sleep(0.5)
        self.assertEqual(reg_string('Background', 'File'), windows_path(path))
        shot, ox, oy = self.frame(clock, 'everyday-picked-from-list')
        self.assertTrue(close_to(shot.pixel(ox + BACKGROUND_POINT[0], oy + BACKGROUND_POINT[1]), (230, 180, 40)))


class SecondStart(EverydayCase):
    def test_a_second_start_brings_the_running_clock_forward_and_ends(self):
        local = LocalClock(hour=9)
        clock = self.start_clock(tz=local.tz, home=self.home)
        greeting = len(self.wait_for_sound(1))
        self.assertGreater(greeting, 0)
        # Values the running clock does not write until it closes.
        probe('reg-set-dword', 'Window', 'X', 123)
        probe('reg-set-dword', 'Window', 'Y', 45)
        keys = probe('reg-keys')
        self.assertEqual(probe('minimize'), ['ok'])
        deadline = time.time() + 10
        while not clock.info()['iconic'] and time.time() < deadline:
            time.sleep(0.1)
        self.assertTrue(clock.info()['iconic'])

        second = subprocess.Popen(['wine', str(RUN_DIR / 'VELQUIN.exe')], cwd=RUN_DIR, env=clock.env,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            code = second.wait(timeout=30)
        except subprocess.TimeoutExpired:
            code = None
        finally:
            if second.poll() is None:
                second.kill()
        self.assertEqual(code, 0)
        self.assertEqual(len(clock_windows()), 1, clock_windows())
        info = clock.info()
        self.assertFalse(info['iconic'], 'still minimised')
        self.assertTrue(info['visible'])
        self.assertEqual(probe('zorder'), ['topmost=0 above=0'])
        time.sleep(1.5)
        self.assertEqual(len(self.captured()), greeting, 'a second greeting')
        self.assertEqual(reg_dword('Window', 'X'), 123)
        self.assertEqual(reg_dword('Window', 'Y'), 45)
        self.assertEqual(probe('reg-keys'), keys)
        self.assertTrue(clock.running())
        self.assertEqual(clock.close(), 0)

    def test_two_starts_at_once_give_one_clock(self):
        # The later one comes while the other holds the clock but shows no window yet; either
        # may be the one that runs.
        first = Clock()
        self.clocks.append(first)
        first.start(wait=False)
        second = subprocess.Popen(['wine', str(RUN_DIR / 'VELQUIN.exe')], cwd=RUN_DIR, env=first.env,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(second.kill)
        first.wait_visible()
        starts = [first.process, second]
        deadline = time.time() + 30
        while all(p.poll() is None for p in starts) and time.time() < deadline:
            time.sleep(0.1)
        self.assertEqual(sorted(p.poll() is None for p in starts), [False, True], 'not one start ended')
        self.assertEqual([p.poll() for p in starts if p.poll() is not None], [0])
        time.sleep(1.0)
        self.assertEqual(len(clock_windows()), 1, clock_windows())
        self.assertEqual(len(own_clock_pids()), 1)
        # Which one runs is known before it is closed: it may end at once.
        running = next(p for p in starts if p.poll() is None)
        self.assertEqual(probe('close'), ['ok'])
        self.assertEqual(running.wait(timeout=30), 0)


if __name__ == '__main__':
    unittest.main()
