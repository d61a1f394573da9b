"""What the clock says, as heard through an ALSA device that writes everything played into a
file: the greeting at start, the time on a click of the push button, and the window going on
drawing while a sentence plays."""
import shutil
import tempfile
import time
import unittest
import wave
from pathlib import Path

from clockrig import CODE_PAGES, RUN_DIR, ClockTestCase, LocalClock, audio_home, click, screenshot

BUTTON_POINT = (94, 99)  # inside the push button at (80, 90), 28 x 18
WEEKDAYS = ['25_日曜日', '19_月曜日', '20_火曜日', '21_水曜日', '22_木曜日', '23_金曜日', '24_土曜日']


def greeting_clips(now):
    """The file names of the greeting for a local time (weekday 0 = Sunday)."""
    hour, weekday = now.hour, (now.weekday() + 1) % 7
    clips = []
    if hour <= 5:
        clips.append('05_もう真夜中ですよ')
    elif 7 <= hour <= 11:
        clips.append('02_おはようございます')
    elif 12 <= hour <= 16:
        clips.append('03_こんにちは')
    elif hour >= 17:
        clips.append('04_こんばんは')
    clips += [f'{25 + now.month}_{now.month}月', f'{37 + now.day}_{now.day}日', WEEKDAYS[weekday],
              '70_休日' if weekday in (0, 6) else '69_平日', '73_だよ', '10_今日もよろしくおねがいします']
    return [c + '.wav' for c in clips]


def time_clips(now):
    hour = '124_0H' if now.hour == 0 else f'{100 + now.hour}_{now.hour}H'
    minute = '184_60' if now.minute == 0 else f'{124 + now.minute}_{now.minute:02d}'
    return [hour + '.wav', minute + '.wav', '72_です.wav']


def pcm_of(path):
    with wave.open(str(path), 'rb') as clip:
        return clip.readframes(clip.getnframes())


def sample_bytes(path):
    with wave.open(str(path), 'rb') as clip:
        return clip.getsampwidth() * clip.getnchannels(), clip.getframerate()


def same_bytes(a, b):
    """How many bytes two byte strings share from their start."""
    n = min(len(a), len(b))
    i, step = 0, 1 << 16
    while step:
        while i + step <= n and a[i:i + step] == b[i:i + step]:
            i += step
        step >>= 1
    return i


def quiet_bytes(sound, at, width):
    """How many bytes of silence (zero samples) the sound holds from `at`."""
    zero = bytes(width)
    end = at
    while sound[end:end + width] == zero:
        end += width
    return end - at


def hearing_problem(sound, folder, clips):
    """What keeps the sound from being every sample of the clips, one clip after another, or
    None. An audio stack kept waiting (an underrun, on a loaded machine) plays silence until it
    is fed again: such silence may come between any two samples, up to half a second in all."""
    width, rate = sample_bytes(folder / 'sound' / clips[0])
    view = memoryview(sound)
    at = added = 0
    for number, name in enumerate(clips):
        expected = memoryview(pcm_of(folder / 'sound' / name))
        done = 0
        while True:
            same = same_bytes(view[at:], expected[done:]) // width * width
            at, done = at + same, done + same
            if done == len(expected):
                break
            quiet = quiet_bytes(view, at, width)
            if quiet == 0:
                return (f'clip {number} ({name}, {len(expected)} bytes) is not what was played from its byte '
                        f'{done}, at byte {at} (heard {len(sound)} bytes for {clips})')
            at, added = at + quiet, added + quiet
    quiet = quiet_bytes(view, at, width)
    if at + quiet != len(sound):
        return f'more was played than {clips}: {len(sound) - at} bytes after them'
    if added + quiet > rate * width // 2:
        return f'{added + quiet} bytes of silence came between the clips'
    return None


class VoiceTestCase(ClockTestCase):
    def setUp(self):
        super().setUp()
        played = Path(tempfile.mkdtemp(prefix='velquin-played-'))
        self.capture = played / 'played.raw'
        self.home = audio_home(self.capture)
        self.addCleanup(shutil.rmtree, played, True)
        self.addCleanup(shutil.rmtree, self.home, True)

    def captured(self):
        return self.capture.read_bytes() if self.capture.exists() else b''

    def wait_for_sound(self, size, timeout=40, quiet=1.0):
        """Waits until at least size bytes have been played and nothing more follows for quiet
        seconds."""
        deadline = time.time() + timeout
        last, still_since = -1, time.time()
        while time.time() < deadline:
            got = len(self.captured())
            if got != last:
                last, still_since = got, time.time()
            elif got >= size and time.time() - still_since > quiet:
                break
            time.sleep(0.1)
        return self.captured()

    def assert_heard(self, sound, folder, clips):
        problem = hearing_problem(sound, folder, clips)
        self.assertIsNone(problem, problem)

    def sentence_size(self, folder, clips):
        return sum(len(pcm_of(folder / 'sound' / name)) for name in clips)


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

    def test_window_keeps_drawing_while_a_sentence_plays(self):
        # A closing phrase said twelve times over makes a greeting that plays for seconds even on
        # a device that runs ahead of real time.
        folder = self.run_folder_copy()
        closing = folder / 'sound' / '10_今日もよろしくおねがいします.wav'
        with wave.open(str(closing), 'rb') as clip:
            params, frames = clip.getparams(), clip.readframes(clip.getnframes())
        with wave.open(str(closing), 'wb') as clip:
            clip.setparams(params)
            clip.writeframes(frames * 12)

        local = LocalClock(hour=20)
        clock = self.start_clock(folder=folder, tz=local.tz, home=self.home)
        greeting = greeting_clips(local.now())
        total = self.sentence_size(folder, greeting)
        left, top = clock.client_origin()
        face = (left, top, left + 110, top + 110)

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
