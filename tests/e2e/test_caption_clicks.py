"""Presses on the caption area (everywhere outside the push button) reach the clock's own
handlers: a left click or a drag ends as one release, which tells the time."""
import unittest

from clockrig import (CAPTION_POINT, RUN_DIR, LocalClock, VoiceTestCase, click, drag, greeting_clips, hearing_problem,
                      time_clips, wait_for)


class CaptionReleases(VoiceTestCase):
    def start_after_greeting(self):
        local = LocalClock(hour=14)
        clock = self.start_clock(tz=local.tz, home=self.home)
        greeting = greeting_clips(local.now())
        heard = self.wait_for_sound(self.sentence_size(RUN_DIR, greeting))
        self.assert_heard(heard, RUN_DIR, greeting)
        return clock, local, len(heard)

    def assert_time_told_once(self, local, before, already):
        said = self.wait_for_sound(already + 1)[already:]
        candidates = [time_clips(before), time_clips(local.now())]
        told = next((c for c in candidates if hearing_problem(said, RUN_DIR, c) is None), candidates[0])
        self.assert_heard(said, RUN_DIR, told)

    def test_left_click_on_the_caption_area_tells_the_time_once(self):
        clock, local, already = self.start_after_greeting()
        ox, oy = clock.client_origin()
        before = local.now()
        click(ox + CAPTION_POINT[0], oy + CAPTION_POINT[1])
        self.assert_time_told_once(local, before, already)
        # The window did not move for a click.
        self.assertEqual(clock.client_origin(), (ox, oy))
        self.assertEqual(clock.close(), 0)

    def test_drag_ends_as_one_release_too(self):
        clock, local, already = self.start_after_greeting()
        ox, oy = clock.client_origin()
        before = local.now()
        drag(ox + CAPTION_POINT[0], oy + CAPTION_POINT[1], ox + CAPTION_POINT[0] + 40, oy + CAPTION_POINT[1] + 30)
        self.assert_time_told_once(local, before, already)
        self.assertEqual(wait_for(lambda: clock.client_origin() == (ox + 40, oy + 30), 2.0), True,
                         clock.client_origin())
        self.assertEqual(clock.close(), 0)


if __name__ == '__main__':
    unittest.main()
