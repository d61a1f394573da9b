"""What the clock says, heard through an ALSA device that appends everything played to a file,
the sentences it should say at a local time, and the one way heard sound is compared with them:
every sample of the clips, in order, with the silence an audio stack plays when kept waiting."""
import atexit
import datetime
import shutil
import struct
import sys
import tempfile
import time
import wave
from pathlib import Path

from .facts import RUN_DIR
from .kind_of_day import DAY_OFF, NATIONAL_HOLIDAY, kind_of_day
from .probe import probe
from .process import ClockTestCase
from .scale import BUTTON_POINT
from .screen import click

WEEKDAYS = ['25_日曜日', '19_月曜日', '20_火曜日', '21_水曜日', '22_木曜日', '23_金曜日', '24_土曜日']


# How long the stalling device holds what is played before it lets go, in seconds.
STALL_SECONDS = 60


def audio_home(capture_file, pace=None):
    """A HOME whose ALSA default device appends everything played to capture_file. The device
    takes it as fast as it comes (some five times real time) unless `pace` says 'real' (as fast
    as the clips play, for cases that depend on a sentence still playing) or 'stall' (a device
    that takes nothing for a minute)."""
    home = Path(tempfile.mkdtemp(prefix='velquin-home-'))
    if pace is None:
        sink = f'cat >> {capture_file}'
    else:
        width, rate = sample_bytes(RUN_DIR / 'sound' / '72_です.wav')
        speed = {'real': width * rate, 'stall': 0}[pace]
        # The sink inherits the clock's TZ, which may lie days away (zone_file), and Python's
        # time module will not start under an offset of more than a day.
        sink = (f'TZ=UTC {sys.executable} {Path(__file__).with_name("paced_sink.py")} {speed} {capture_file} '
                f'{STALL_SECONDS}')
    (home / '.asoundrc').write_text(
        'pcm.!default {\n  type file\n  slave.pcm "null"\n'
        f'  file "|{sink}"\n  format "raw"\n}}\n')
    return home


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
    kind = {NATIONAL_HOLIDAY: '71_祭日', DAY_OFF: '70_休日'}.get(kind_of_day(now.date()), '69_平日')
    clips += [f'{25 + now.month}_{now.month}月', f'{37 + now.day}_{now.day}日', WEEKDAYS[weekday], kind, '73_だよ',
              '10_今日もよろしくおねがいします']
    return [c + '.wav' for c in clips]


def time_clips(now):
    hour = '124_0H' if now.hour == 0 else f'{100 + now.hour}_{now.hour}H'
    minute = '184_60' if now.minute == 0 else f'{124 + now.minute}_{now.minute:02d}'
    return [hour + '.wav', minute + '.wav', '72_です.wav']


def hourly_clips(hour):
    return [('124_0H' if hour == 0 else f'{100 + hour}_{hour}H') + '.wav', '72_です.wav']


def lengthen_clip(folder, name, times):
    """The clip of that name in a run folder's copy said `times` times over, as one clip: a
    sentence that plays for seconds even on a device that runs ahead of real time."""
    path = Path(folder) / 'sound' / name
    with wave.open(str(path), 'rb') as clip:
        params, frames = clip.getparams(), clip.readframes(clip.getnframes())
    with wave.open(str(path), 'wb') as clip:
        clip.setparams(params)
        clip.writeframes(frames * times)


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


def quiet_tail(sound, width):
    """How many bytes of silence (zero samples) the sound ends with."""
    zero = bytes(width)
    end = len(sound) // width * width
    while end >= width and sound[end - width:end] == zero:
        end -= width
    return len(sound) - end


class Broken:
    """In a list of clips: one that cannot be played as it is (missing, empty, damaged), of
    which at most its file's bytes may be heard, whatever they are."""

    def __init__(self, name, size):
        self.name, self.size = name, size

    def __repr__(self):
        return f'broken {self.name}'


def hearing_problem(sound, folder, clips):
    """What keeps the sound from being every sample of the clips, one clip after another, or
    None. An audio stack kept waiting (an underrun, on a loaded machine) plays silence until it
    is fed again: such silence may come between any two samples, up to half a second in all.
    A Broken clip may give anything up to its size in its place."""
    whole = [name for name in clips if not isinstance(name, Broken)]
    width, rate = sample_bytes(folder / 'sound' / whole[0])
    view = memoryview(sound)
    at = added = 0
    for number, name in enumerate(clips):
        if isinstance(name, Broken):
            # Silence around what the broken clip gave counts as silence; the rest, at most its
            # size, is its own. The next whole clip (or the end) must follow.
            following = next((c for c in clips[number + 1:] if not isinstance(c, Broken)), None)
            reach = at + name.size + rate * width // 2
            if following is None:
                end = len(sound)
            else:
                # Found by its first sound: a clip may begin with a little silence of its own.
                clip = pcm_of(folder / 'sound' / following)
                lead = quiet_bytes(clip, 0, width)
                head = clip[lead:lead + 256]
                found = sound.find(head, at, reach + lead + len(head))
                end = found - lead if found >= 0 and found - lead >= at else -1
            leading = quiet_bytes(view, at, width)
            gap = view[at + leading:max(end, at + leading)]
            trailing = quiet_tail(gap, width)
            if end < 0 or len(gap) - trailing > name.size:
                return (f'{following or "the end"} does not follow within {name.size} bytes of the broken clip '
                        f'{name.name} at byte {at} (heard {len(sound)} bytes for {clips})')
            at, added = end, added + leading + trailing
            continue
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


def sentence_size(folder, clips):
    return sum(len(pcm_of(folder / 'sound' / name)) for name in clips if not isinstance(name, Broken))


def wait_for_sound(capture, size, timeout=40, quiet=1.0):
    """What the capture file holds once at least size bytes have been played and nothing more
    has followed for quiet seconds, or when timeout seconds have passed."""
    def played():
        return capture.read_bytes() if capture.exists() else b''

    deadline = time.time() + timeout
    last, still_since = -1, time.time()
    while time.time() < deadline:
        got = len(played())
        if got != last:
            last, still_since = got, time.time()
        elif got >= size and time.time() - still_since > quiet:
            break
        time.sleep(0.1)
    return played()


_zone_files = []


def zone_file(offset):
    """A time zone file (TZif) of one zone, the given seconds east of Greenwich, with no
    changes: unlike a POSIX TZ, it may lie days away."""
    folder = Path(tempfile.mkdtemp(prefix='velquin-zone-'))
    if not _zone_files:
        atexit.register(lambda: [shutil.rmtree(f, True) for f in _zone_files])
    _zone_files.append(folder)
    name = b'VLQ\0'

    def block():
        counts = struct.pack('>6l', 0, 0, 0, 0, 1, len(name))
        return b'TZif2' + bytes(15) + counts + struct.pack('>lBB', offset, 0, 0) + name

    path = folder / 'zone'
    path.write_bytes(block() + block() + b'\n\n')
    return str(path)


class LocalClock:
    """A TZ under which the clock's local time is now in the given minute, the seconds running
    as they do; by default the half hour, far from the hour's boundaries and from minute 0, so
    no hourly announcement joins in. With a second, the local time comes to that very second
    `lead` seconds from now (Wine takes a TZ's seconds too), so a case can start the clock first.
    With a date, the local time is that minute of that day, through a zone file."""

    def __init__(self, hour, minute=30, second=None, lead=0.0, date=None):
        utc = datetime.datetime.now(datetime.timezone.utc)
        if second is None:
            base = utc.replace(second=0, microsecond=0)
            target = base.replace(hour=hour, minute=minute)
        else:
            base = (utc + datetime.timedelta(seconds=lead)).replace(microsecond=0)
            target = base.replace(hour=hour, minute=minute, second=second)
        if date is not None:
            offset = int((target.replace(year=date.year, month=date.month, day=date.day) - base).total_seconds())
            self.offset = datetime.timedelta(seconds=offset)
            self.tz = zone_file(offset)
            return
        offset = int((target - base).total_seconds()) % (24 * 60 * 60)
        self.offset = datetime.timedelta(seconds=offset)
        # POSIX TZ counts west of Greenwich as positive: east is written with a minus.
        self.tz = f'VLQ-{offset // 3600:02d}:{offset // 60 % 60:02d}' + (f':{offset % 60:02d}' if offset % 60 else '')

    def now(self):
        return datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None) + self.offset

    def moment(self, hour, minute, second, fraction=0.0):
        """A local moment of this clock's day."""
        return self.now().replace(hour=hour, minute=minute, second=second, microsecond=int(fraction * 1e6))

    def wait_until(self, moment):
        """Until the local time has reached moment (a datetime of this clock's day)."""
        while (left := (moment - self.now()).total_seconds()) > 0:
            time.sleep(min(left, 0.5))


class VoiceTestCase(ClockTestCase):
    # The sound device's speed, as audio_home takes it.
    PACE = None

    def setUp(self):
        super().setUp()
        played = Path(tempfile.mkdtemp(prefix='velquin-played-'))
        self.capture = played / 'played.raw'
        self.home = audio_home(self.capture, self.PACE)
        self.addCleanup(shutil.rmtree, played, True)
        self.addCleanup(shutil.rmtree, self.home, True)

    def captured(self):
        return self.capture.read_bytes() if self.capture.exists() else b''

    def wait_for_sound(self, size, timeout=40, quiet=1.0):
        return wait_for_sound(self.capture, size, timeout, quiet)

    def assert_heard(self, sound, folder, clips):
        problem = hearing_problem(sound, folder, clips)
        self.assertIsNone(problem, problem)

    def sentence_size(self, folder, clips):
        return sentence_size(folder, clips)


class HourlyRowsCase(VoiceTestCase):
    """A table of starts of the clock at chosen local moments, heard through a device at real
    speed. A row: its name, the local start (hour, minute, second), Option values, the moment
    of a click on the button or None, the moment after which nothing more is said, and the
    sentences that may follow the greeting, as a function of the click's local time."""
    PACE = 'real'

    def run_rows(self, rows):
        for name, start, options, click_at, quiet_after, after_greeting in rows:
            with self.subTest(name):
                self.end_clocks()
                self.assertEqual(probe('reg-clear'), ['ok'])
                for value, number in options.items():
                    probe('reg-set-dword', 'Option', value, number)
                self.capture.unlink(missing_ok=True)
                # Started a second before the row's moment.
                local = LocalClock(*start, lead=1.0)
                clock = self.start_clock(tz=local.tz, home=self.home)
                greeting = greeting_clips(local.now())
                clicked = None
                if click_at:
                    clicked = local.moment(*click_at)
                    local.wait_until(clicked)
                    origin = clock.client_origin()
                    click(origin[0] + BUTTON_POINT[0], origin[1] + BUTTON_POINT[1])
                local.wait_until(local.moment(*quiet_after))
                choices = [greeting + sentences for sentences in after_greeting(clicked)]
                sound = self.wait_for_sound(min(sentence_size(RUN_DIR, c) for c in choices), timeout=20, quiet=1.5)
                problems = [hearing_problem(sound, RUN_DIR, c) for c in choices]
                if all(problems):
                    self.fail(problems[0])
                self.assertEqual(clock.close(), 0)
