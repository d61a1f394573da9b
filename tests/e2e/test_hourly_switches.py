"""The menu's two switches over the hourly sentence on the real clock, as stored under Option:
quiet nights keep the hours from 0:00 to 5:59 back, and the hourly sentence switched off keeps
every hour back; heard through a sound device at real speed."""
import unittest

from clockrig import HourlyRowsCase, hourly_clips


class HourlySwitches(HourlyRowsCase):
    ROWS = [
        ("quiet nights keep 3 o'clock back", (2, 59, 50), {'NoHourlyAtNight': 1}, None, (3, 0, 5),
         lambda clicked: [[]]),
        ("quiet nights let 6 o'clock be said", (5, 59, 50), {'NoHourlyAtNight': 1}, None, (6, 0, 5),
         lambda clicked: [hourly_clips(6)]),
        ('the hourly sentence switched off says no hour', (13, 59, 50), {'HourlyAnnouncement': 0}, None, (14, 0, 5),
         lambda clicked: [[]]),
    ]

    def test_the_switches_keep_the_hours_they_name_back(self):
        self.run_rows(self.ROWS)


if __name__ == '__main__':
    unittest.main()
