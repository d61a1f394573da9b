"""What the clock says, as heard through an ALSA device that writes everything played into a
file: the greeting at start, the time on a click of the push button, and the window going on
drawing while a sentence plays."""
import datetime
import time
import unittest

from clockrig import (BUTTON_POINT, CODE_PAGES, RUN_DIR, LocalClock, VoiceTestCase, click, client_rect, greeting_clips,
                      hearing_problem, lengthen_clip, screenshot, time_clips)


class Speaking(VoiceTestCase):
    def test_greeting_at_start_then_the_time_on_a_click(self):
        # Every clip name but the hours' and minutes' is Japanese: each system code page must
        # find the same files.
        for code_page in CODE_PAGES:
            with self.subTest(code_page=code_page):
                self.end_clocks()
                self.capture.unlink(missing_ok=True)
                local = LocalClock(hour=9)
                clock = self.start_clock(tz=local.tz, home=self.home, code_page=code_page)
                greeting = greeting_clips(local.now())
                sound = self.wait_for_sound(self.sentence_size(RUN_DIR, greeting))
                self.assert_heard(sound, RUN_DIR, greeting)

                origin = clock.client_origin()
                before = local.now()
                click(origin[0] + BUTTON_POINT[0], origin[1] + BUTTON_POINT[1])
                after = local.now()
                said = self.wait_for_sound(len(sound) + 1)[len(sound):]
                # The minute may turn over between the click and the worker's reading of the clock.
                candidates = [time_clips(before), time_clips(after)]
                heard = next((c for c in candidates if hearing_problem(said, RUN_DIR, c) is None), candidates[0])
                self.assert_heard(said, RUN_DIR, heard)
                self.assertEqual(clock.close(), 0)

    def test_greeting_on_a_national_holiday(self):
        # Coming of Age Day, a Monday holiday (the second Monday of January), the one nearest
        # today: the clock's own calendar must find it.
        today = datetime.date.today()
        days = [datetime.date(year, 1, 8) + datetime.timedelta(days=(7 - datetime.date(year, 1, 8).weekday()) % 7)
                for year in (today.year - 1, today.year, today.year + 1)]
        holiday = min(days, key=lambda day: abs(day - today))
        local = LocalClock(hour=9, date=holiday)
        self.assertEqual(local.now().date(), holiday)
        greeting = greeting_clips(local.now())
        self.assertEqual(greeting[3:5], ['19_月曜日.wav', '71_祭日.wav'])
        clock = self.start_clock(tz=local.tz, home=self.home)
        self.assert_heard(self.wait_for_sound(self.sentence_size(RUN_DIR, greeting)), RUN_DIR, greeting)
        self.assertEqual(clock.close(), 0)

    def test_window_keeps_drawing_while_a_sentence_plays(self):
        # A closing phrase said twelve times over makes a greeting that plays for seconds even on
        # a device that runs ahead of real time.
        folder = self.run_folder_copy()
        lengthen_clip(folder, '10_今日もよろしくおねがいします.wav', 12)

        local = LocalClock(hour=20)
        clock = self.start_clock(folder=folder, tz=local.tz, home=self.home)
        greeting = greeting_clips(local.now())
        total = self.sentence_size(folder, greeting)
        left, top = clock.client_origin()
        face = client_rect((left, top))

        first = screenshot('voice-speaking-1', crop=face)
        played_at_first = len(self.captured())
        time.sleep(1.2)
        second = screenshot('voice-speaking-2', crop=face)
        played_at_second = len(self.captured())
        self.assertGreater(played_at_first, 0, 'nothing was playing at the first picture')
        self.assertLess(played_at_second, total, 'the greeting ended before the second picture')
        self.assertGreater(played_at_second, played_at_first)
        self.assertNotEqual(first.region(*face), second.region(*face),
                            'the clock face did not change while the greeting played')

        # A click while the greeting plays is dropped: nothing follows the greeting.
        click(left + BUTTON_POINT[0], top + BUTTON_POINT[1])
        self.assertLess(len(self.captured()), total, 'the greeting ended before the click')
        self.assert_heard(self.wait_for_sound(total), folder, greeting)
        self.assertEqual(clock.close(), 0)


if __name__ == '__main__':
    unittest.main()
