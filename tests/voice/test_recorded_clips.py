"""The recorded voice clips as a sentence joins them: little silence at either end of each, one
loudness for all and no clipping; and the recorder's refusal of a reading that splits a long
vowel, and its recording again of only what changed."""
import array
import math
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import wave
from pathlib import Path

TOOLS = Path(__file__).resolve().parents[2] / 'tools'
sys.path.insert(0, str(TOOLS))
import make_voice_clips as recorder  # noqa: E402

READINGS = TOOLS / 'voice_readings.tsv'
SOUND_DIR = Path(os.environ.get('VELQUIN_BUILD', Path(__file__).resolve().parents[2] / 'build')) / 'run' / 'sound'

# Samples quieter than this are silence; the clips' voice is brought to about -22 LUFS.
SILENCE_DBFS = -40
MOST_LEAD_SECONDS = 0.03
MOST_TAIL_SECONDS = 0.06
LOUDNESS_SPREAD_DB = 1.0
PEAK_CEILING_DBFS = -1.0
# BS.1770's K-weighting, as sox's shelf and high-pass filters of the same design make it.
K_WEIGHTING = ['treble', '3.99984385397', '1681.9744509555319', '0.7071752369554193q',
               'highpass', '38.13547087613982', '0.5003270373253953q']


def samples_of(path):
    with wave.open(str(path), 'rb') as clip:
        return clip.getframerate(), array.array('h', clip.readframes(clip.getnframes()))


def silent_ends(samples, rate):
    """Seconds of silence before the first and after the last audible sample."""
    level = 32768 * 10 ** (SILENCE_DBFS / 20)
    audible = [i for i, s in enumerate(samples) if abs(s) >= level]
    return audible[0] / rate, (len(samples) - 1 - audible[-1]) / rate


def loudness(path, rate):
    """Gated loudness in blocks of the recorder's length, from sox's K-weighted samples."""
    weighted = array.array('f', subprocess.run(
        ['sox', str(path), '-t', 'f32', '-', *K_WEIGHTING], check=True, capture_output=True).stdout)
    size = min(len(weighted), round(recorder.LOUDNESS_BLOCK_SECONDS * rate))
    powers = [sum(y * y for y in weighted[at:at + size]) / size
              for at in range(0, len(weighted) - size + 1, max(1, size // 4))]

    def lufs(power):
        return -0.691 + 10 * math.log10(power) if power > 0 else -math.inf

    audible = [p for p in powers if lufs(p) > -70]
    kept = [p for p in audible if lufs(p) > lufs(sum(audible) / len(audible)) - 10]
    return lufs(sum(kept) / len(kept))


def recorder_run(*args, changed=None):
    """Runs the recorder, with some of its figures changed, and returns what it printed."""
    setting = ''.join(f'recorder.{name} = {value!r}; ' for name, value in (changed or {}).items())
    code = f'import sys; sys.path.insert(0, {str(TOOLS)!r}); import make_voice_clips as recorder; {setting}' \
           f'sys.argv[1:] = {[str(a) for a in args]!r}; recorder.main()'
    return subprocess.run([sys.executable, '-c', code], capture_output=True, text=True)


class RecordedClips(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.clips = {name: SOUND_DIR / name for name, _ in recorder.read_table(READINGS)}
        missing = [name for name, path in cls.clips.items() if not path.exists()]
        assert not missing, f'not recorded in {SOUND_DIR}: {missing}'

    def test_every_clip_starts_and_ends_on_its_voice(self):
        faults = []
        for name, path in self.clips.items():
            rate, samples = samples_of(path)
            lead, tail = silent_ends(samples, rate)
            if lead > MOST_LEAD_SECONDS or tail > MOST_TAIL_SECONDS:
                faults.append(f'{name}: {lead:.3f} s before, {tail:.3f} s after')
        self.assertEqual(faults, [], f'silence above {SILENCE_DBFS} dBFS limits '
                                     f'{MOST_LEAD_SECONDS} s before and {MOST_TAIL_SECONDS} s after the voice')

    def test_one_loudness_and_no_clipping(self):
        levels, peaks = {}, {}
        for name, path in self.clips.items():
            rate, samples = samples_of(path)
            levels[name] = loudness(path, rate)
            peaks[name] = 20 * math.log10(max(abs(s) for s in samples) / 32768)
        quietest, loudest = min(levels, key=levels.get), max(levels, key=levels.get)
        self.assertLessEqual(levels[loudest] - levels[quietest], LOUDNESS_SPREAD_DB,
                             f'{quietest} at {levels[quietest]:.2f} LUFS, {loudest} at {levels[loudest]:.2f} LUFS')
        highest = max(peaks, key=peaks.get)
        self.assertLessEqual(peaks[highest], PEAK_CEILING_DBFS, f'{highest} peaks at {peaks[highest]:.2f} dBFS')


class LongVowels(unittest.TestCase):
    def test_split_long_vowels_are_found_in_espeaks_phonemes(self):
        cases = [  # reading, the pairs espeak-ng says apart
            ('ちょうど', ['ou']), ('ちょーど', []),             # o'u: the stress falls on the u
            ('じゅうがつ', ['uu']), ('にじゅうじ', ['uu']), ('じゅーがつ', []),
            ('へいじつ', ['ei']), ('へーじつ', []),
            ('きょうもがんばりましょうね', ['ou', 'ou']),
            ('とおか', []), ('ゆうがた', []),                   # espeak-ng says these long itself
            ('すいよーび', []), ('ついたち', []), ('またあしたね', []),  # u-i is two vowels
        ]
        for reading, pairs in cases:
            with self.subTest(reading=reading):
                self.assertEqual(recorder.split_long_vowels(recorder.phonemes(reading)), pairs,
                                 recorder.phonemes(reading))

    def test_a_reading_that_splits_a_long_vowel_stops_the_recording(self):
        scratch = Path(tempfile.mkdtemp(prefix='velquin-readings-'))
        self.addCleanup(shutil.rmtree, scratch, True)
        table = READINGS.read_text(encoding='utf-8').replace('\tちょーど\n', '\tちょうど\n')
        (scratch / 'readings.tsv').write_text(table, encoding='utf-8')
        run = recorder_run(scratch / 'readings.tsv', scratch / 'sound')
        self.assertNotEqual(run.returncode, 0)
        self.assertIn('184_60.wav: ちょうど', run.stderr)
        self.assertFalse((scratch / 'sound').exists(), 'clips were recorded all the same')


class RecordingAgain(unittest.TestCase):
    def test_only_what_changed_is_recorded_again(self):
        scratch = Path(tempfile.mkdtemp(prefix='velquin-clips-'))
        self.addCleanup(shutil.rmtree, scratch, True)
        sound = scratch / 'sound'
        shutil.copytree(SOUND_DIR, sound)
        before = {p.name: p.read_bytes() for p in sound.glob('*.wav')}

        table = READINGS.read_text(encoding='utf-8').replace('\tです\n', '\tでーす\n')
        (scratch / 'readings.tsv').write_text(table, encoding='utf-8')
        run = recorder_run(scratch / 'readings.tsv', sound)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn('1 recorded, 156 unchanged', run.stdout)
        changed = sorted(p.name for p in sound.glob('*.wav') if p.read_bytes() != before[p.name])
        self.assertEqual(changed, ['72_です.wav'])

        # Each figure that shapes a clip records every clip again.
        for name, value in [('TAIL_SECONDS', 0.02), ('LOUDNESS_LUFS', -23.0)]:
            with self.subTest(changed=name):
                run = recorder_run(scratch / 'readings.tsv', sound, changed={name: value})
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertIn('157 recorded, 0 unchanged', run.stdout)


if __name__ == '__main__':
    unittest.main()
