"""The hourly sentence on the real clock, heard through a sound device at real speed: a
sentence still playing at the top of the hour delays the hour's sentence within its minute 0
and does not lose it."""
import unittest

from clockrig import HourlyRowsCase, hourly_clips, time_clips


def click_then_hour(clicked):
    # The clock reads the time once it handles the click, which may be in the next second under
    # load: then the hour, due by then, goes first and the click is dropped.
    return [time_clips(clicked) + hourly_clips(11), hourly_clips(11)]


class EveryHour(HourlyRowsCase):
    ROWS = [
        ('a click just before the hour is followed by the hour', (10, 59, 45), {}, (10, 59, 59, 0.4), (11, 0, 8),
         click_then_hour),
        ('a start just before the hour greets, then says the hour', (8, 59, 57), {}, None, (9, 0, 14),
         lambda clicked: [hourly_clips(9)]),
        ('a start in minute zero greets, then says the hour', (9, 0, 3), {}, None, (9, 0, 16),
         lambda clicked: [hourly_clips(9)]),
    ]

    def test_a_sentence_playing_at_the_top_of_the_hour_delays_the_hour(self):
        self.run_rows(self.ROWS)


if __name__ == '__main__':
    unittest.main()
