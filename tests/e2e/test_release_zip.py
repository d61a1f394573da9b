"""The ZIP a Windows user downloads: what it holds, and a clock that runs from a folder it was
unpacked into: it starts, speaks its greeting and closes with exit code 0."""
import datetime
import shutil
import tempfile
import time
import unittest
import wave
import zipfile
from pathlib import Path

from clockrig import BUILD, RUN_DIR, ClockTestCase, audio_home

RELEASE_ZIP = BUILD / 'VELQUIN.zip'
SETTINGS_KEY = 'HKEY_CURRENT_USER\\Software\\LumerinStudio\\Velquin'
WEEKDAYS = ['25_日曜日', '19_月曜日', '20_火曜日', '21_水曜日', '22_木曜日', '23_金曜日', '24_土曜日']


def afternoon_tz():
    """A TZ under which it is now about 14:30 local time, far from any full hour, and that
    local time's date."""
    utc = datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None)
    minutes = int((utc.replace(hour=14, minute=30, second=0, microsecond=0) - utc).total_seconds() // 60) % 1440
    local = utc + datetime.timedelta(minutes=minutes)
    return f'VLQ-{minutes // 60:02d}:{minutes % 60:02d}', local


def afternoon_greeting(local):
    """The clips of the greeting at 14:30 on that date (weekday 0 = Sunday)."""
    weekday = (local.weekday() + 1) % 7
    clips = ['03_こんにちは', f'{25 + local.month}_{local.month}月', f'{37 + local.day}_{local.day}日', WEEKDAYS[weekday],
             '70_休日' if weekday in (0, 6) else '69_平日', '73_だよ', '10_今日もよろしくおねがいします']
    return [c + '.wav' for c in clips]


def pcm_of(path):
    with wave.open(str(path), 'rb') as clip:
        return clip.readframes(clip.getnframes())


class ReleaseZip(ClockTestCase):
    def setUp(self):
        super().setUp()
        self.assertTrue(RELEASE_ZIP.is_file(), f'{RELEASE_ZIP} was not made by the build')
        self.archive = zipfile.ZipFile(RELEASE_ZIP)
        self.addCleanup(self.archive.close)

    def test_holds_the_program_its_clips_the_background_and_a_readme(self):
        names = set(self.archive.namelist())
        clips = sorted(p.name for p in (RUN_DIR / 'sound').glob('*.wav'))
        self.assertEqual(len(clips), 157)
        self.assertEqual(names, {'VELQUIN.exe', 'bgimage.bmp', 'README.txt'} | {f'sound/{c}' for c in clips})
        for name in ('VELQUIN.exe', 'bgimage.bmp', f'sound/{clips[0]}', f'sound/{clips[-1]}'):
            self.assertEqual(self.archive.read(name), (RUN_DIR / name).read_bytes(), name)
        # Japanese names must carry the UTF-8 flag, or Windows unpacks them in its own code page.
        for info in self.archive.infolist():
            if not info.filename.isascii():
                self.assertTrue(info.flag_bits & 0x800, info.filename)

    def test_readme_is_text_notepad_reads_in_both_languages(self):
        data = self.archive.read('README.txt')
        self.assertTrue(data.startswith(b'\xef\xbb\xbf'), 'no UTF-8 byte-order mark')
        self.assertNotIn(b'\n', data.replace(b'\r\n', b''), 'a line ends without CR LF')
        text = data[3:].decode('utf-8')
        for wanted in ('VELQUIN.exe', SETTINGS_KEY, 'How to start', '起動のしかた', '設定の保存場所'):
            self.assertIn(wanted, text)

    def test_unpacked_clock_starts_greets_and_closes_with_code_0(self):
        folder = Path(tempfile.mkdtemp(prefix='velquin-unpacked-'))
        self.addCleanup(shutil.rmtree, folder, True)
        self.archive.extractall(folder)
        played = Path(tempfile.mkdtemp(prefix='velquin-played-'))
        self.addCleanup(shutil.rmtree, played, True)
        capture = played / 'played.raw'
        home = audio_home(capture)
        self.addCleanup(shutil.rmtree, home, True)

        tz, local = afternoon_tz()
        clock = self.start_clock(folder=folder, tz=tz, home=home)
        greeting = b''.join(pcm_of(folder / 'sound' / name) for name in afternoon_greeting(local))
        deadline = time.time() + 40
        heard = b''
        while time.time() < deadline and len(heard) < len(greeting):
            time.sleep(0.2)
            heard = capture.read_bytes() if capture.exists() else b''
        time.sleep(1.0)
        heard = capture.read_bytes() if capture.exists() else b''
        self.assertEqual(len(heard), len(greeting), 'the greeting was not played whole, or more was played')
        self.assertTrue(heard == greeting, 'what was played is not the greeting\'s clips')
        self.assertTrue(clock.running())
        self.assertEqual(clock.close(), 0)


if __name__ == '__main__':
    unittest.main()
