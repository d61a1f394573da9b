"""The real clock kept on the desktop day and night, under what changes around it: the session
ending, the screens changing, the settings key deleted, the button released off it, a start
from another folder, a sound device that stalls at the close. A table: each row one of these
and what must hold after it."""
import shutil
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from clockrig import (BACKGROUND_POINT, BUTTON_POINT, PARKED_POINTER, PICTURES, TOP_MOST_COMMAND, Clock, LocalClock, VoiceTestCase,
                      audio_home, bmp_pixels, button_problem, greeting_clips, message_boxes, pointer_to, probe,
                      reg_dword, reg_set_string, screenshot, settle, wine_env, xdotool)

WM_SETTINGCHANGE, WM_DISPLAYCHANGE, SPI_SETWORKAREA = 0x001A, 0x007E, 0x002F
WM_QUERYENDSESSION, WM_ENDSESSION = 0x0011, 0x0016
# A place on the screen, and one beyond every screen.
ON_SCREEN, OFF_EVERY_SCREEN = (137, 91), (5000, 4000)
# How soon a closed clock's process ends whatever its sound device does, in seconds.
CLOSE_BOUND = 3.0


def work_area():
    left, top, right, bottom = map(int, probe('work-area')[0].split()[0].split(','))
    return left, top, right, bottom


def shows_on(rect, area):
    return rect[0] < area[2] and rect[2] > area[0] and rect[1] < area[3] and rect[3] > area[1]


def alive(pid):
    return Path(f'/proc/{pid}').exists() and Path(f'/proc/{pid}/stat').read_text().rsplit(')', 1)[1].split()[0] != 'Z'


class LivingWithIt(VoiceTestCase):
    def place(self, clock, where):
        self.assertEqual(probe('move', *where), ['ok'])
        self.assertTrue(settle())
        self.assertEqual(tuple(clock.info()['rect'][:2]), where)

    def row_the_place_survives_the_end_of_the_session(self):
        for how in ['messages', 'wineboot -e']:
            with self.subTest(how):
                self.end_clocks()
                self.assertEqual(probe('reg-clear'), ['ok'])
                clock = self.start_clock(home=self.home, tz=LocalClock(14).tz)
                self.place(clock, ON_SCREEN)
                if how == 'messages':
                    # As the system ends a session: it asks, tells, then ends the process.
                    self.assertEqual(probe('send', WM_QUERYENDSESSION, 0, 0), ['1'])
                    self.assertEqual(probe('send', WM_ENDSESSION, 1, 0), ['0'])
                    clock.kill_hard()
                else:
                    # The platform's own end of the session (it ends the probe too, which the
                    # rig starts again).
                    subprocess.run(['wine', 'wineboot', '-e'], check=True, timeout=60, env=wine_env(),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    # What it stores it stores before the process is ended, however that ends.
                    try:
                        clock.process.wait(timeout=20)
                    except subprocess.TimeoutExpired:
                        clock.kill()
                self.assertEqual((reg_dword('Window', 'X'), reg_dword('Window', 'Y')), ON_SCREEN)

    def row_a_change_of_the_screens_brings_a_lost_clock_back(self):
        clock = self.start_clock(home=self.home, tz=LocalClock(14).tz)
        area = work_area()
        for name, message, wparam, lparam in [
                ('resolution', WM_DISPLAYCHANGE, 24, (area[3] << 16) | area[2]),
                ('work area', WM_SETTINGCHANGE, SPI_SETWORKAREA, 0)]:
            with self.subTest(name):
                self.place(clock, OFF_EVERY_SCREEN)
                self.assertEqual(probe('send', message, wparam, lparam), ['0'])
                self.assertTrue(shows_on(clock.info()['rect'], area), f'{clock.info()["rect"]} is off {area}')
                # A clock still partly on the screen stays where it is.
                partly = (area[0] - 30, area[1] - 20)
                self.place(clock, partly)
                self.assertEqual(probe('send', message, wparam, lparam), ['0'])
                self.assertEqual(tuple(clock.info()['rect'][:2]), partly)
        self.assertEqual(clock.close(), 0)

    def row_changes_after_the_settings_key_is_deleted_are_kept(self):
        clock = self.start_clock(home=self.home, tz=LocalClock(14).tz)
        # The README's way to start afresh, while the clock runs.
        self.assertEqual(probe('reg-clear'), ['ok'])
        self.assertEqual(probe('send-command', TOP_MOST_COMMAND), ['ok'])
        self.place(clock, ON_SCREEN)
        self.assertEqual(clock.close(), 0)
        self.assertEqual(reg_dword('Option', 'TopMost'), 1)
        self.assertEqual((reg_dword('Window', 'X'), reg_dword('Window', 'Y')), ON_SCREEN)

    def row_the_button_released_off_it_is_raised_and_silent(self):
        clock = self.start_clock(home=self.home, tz=LocalClock(14).tz)
        greeted = len(self.wait_for_sound(1))
        self.assertGreater(greeted, 0, 'the greeting was not played')
        ox, oy = clock.client_origin()
        pointer_to(ox + BUTTON_POINT[0], oy + BUTTON_POINT[1])
        xdotool('mousedown', 1)
        try:
            self.assertTrue(settle())
            self.assert_button_shows(clock, 'held', 'button_pressed.bmp')
            # Off the window altogether, and released there.
            pointer_to(*PARKED_POINTER)
            self.assertTrue(settle())
        finally:
            xdotool('mouseup', 1)
        self.assertTrue(settle())
        self.assert_button_shows(clock, 'released-off', 'button_raised.bmp')
        time.sleep(1.0)
        self.assertEqual(len(self.captured()), greeted, 'the release off the button told the time')
        self.assertEqual(clock.close(), 0)

    def row_a_start_from_another_folder_finds_clips_and_picture_beside_the_program(self):
        for stored in [None, 'picked.bmp']:
            with self.subTest(stored=stored):
                self.end_clocks()
                self.assertEqual(probe('reg-clear'), ['ok'])
                self.capture.unlink(missing_ok=True)
                folder = self.run_folder_copy()
                if stored:
                    # Only the stored picture, by a name relative to the program's folder.
                    (folder / 'bgimage.bmp').rename(folder / stored)
                    self.assertTrue(reg_set_string('Background', 'File', stored))
                elsewhere = Path(tempfile.mkdtemp(prefix='velquin-elsewhere-'))
                self.addCleanup(shutil.rmtree, elsewhere, True)
                local = LocalClock(14)
                clock = Clock(folder=elsewhere, exe=folder / 'VELQUIN.exe', tz=local.tz, home=self.home)
                self.clocks.append(clock)
                clock.start(wait=False)
                greeting = greeting_clips(local.now())
                if message_boxes(timeout=8):
                    self.fail('the clock said its picture cannot be read')
                clock.wait_visible(timeout_ms=20000)
                self.assert_heard(self.wait_for_sound(self.sentence_size(folder, greeting)), folder, greeting)
                ox, oy = clock.client_origin()
                shot = screenshot(f'elsewhere-{stored or "default"}')
                self.assertNotEqual(shot.pixel(ox + BACKGROUND_POINT[0], oy + BACKGROUND_POINT[1]), (0, 0, 0),
                                    'the face is black: no picture was found')
                self.assertEqual(clock.close(), 0)

    def row_a_close_while_the_device_stalls_ends_at_once_and_lets_the_next_start(self):
        stalled = audio_home(self.capture, 'stall')
        self.addCleanup(shutil.rmtree, stalled, True)
        clock = self.start_clock(home=stalled, tz=LocalClock(14).tz)
        # The greeting is under way, stuck in the device.
        time.sleep(1.5)
        pid = clock.pid()
        self.assertEqual(probe('close'), ['ok'])
        closed = time.monotonic()
        self.assertEqual(probe('wait-gone', 10000), ['ok'])
        # A start at once, while the closed clock may still be ending.
        following = self.start_clock(home=self.home, tz=LocalClock(14).tz)
        while alive(pid) and time.monotonic() - closed < 30:
            time.sleep(0.05)
        ended = time.monotonic() - closed
        self.assertLessEqual(ended, CLOSE_BOUND, f'the closed clock lived on for {ended:.1f} s')
        self.assertEqual(clock.wait(), 0)
        self.assertEqual(following.close(), 0)

    def assert_button_shows(self, clock, name, picture):
        ox, oy = clock.client_origin()
        shot = screenshot(f'button-{name}')
        expected = bmp_pixels(PICTURES / picture)
        problem = button_problem(lambda x, y: shot.pixel(ox + x, oy + y), lambda x, y: expected[y][x])
        self.assertIsNone(problem, f'the button does not show {picture}: {problem}')

    def test_what_changes_around_the_clock_loses_nothing(self):
        rows = sorted(name for name in dir(self) if name.startswith('row_'))
        for row in rows:
            with self.subTest(row[4:].replace('_', ' ')):
                self.end_clocks()
                self.assertEqual(probe('reg-clear'), ['ok'])
                self.capture.unlink(missing_ok=True)
                getattr(self, row)()


if __name__ == '__main__':
    unittest.main()
