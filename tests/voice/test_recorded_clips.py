"""The voice clips kept in the tree, as the readings table names them and as a sentence joins
them: each says its reading (from the analysis it carries, without the engine), in the format
every WINMM plays, with little silence at either end, one loudness for all and no clipping, and
the run folder holds exactly them. With Open JTalk installed, also the recorder: its refusal of
a clip the dictionary misreads, and its recording again of only what changed."""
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

ROOT = Path(__file__).resolve().parents[2]
TOOLS = ROOT / 'tools'
sys.path.insert(0, str(TOOLS))
import make_voice_clips as recorder  # noqa: E402

READINGS = TOOLS / 'voice_readings.tsv'
KEPT_DIR = ROOT / 'resources' / 'sound'
RUN_SOUND_DIR = Path(os.environ.get('VELQUIN_BUILD', ROOT / 'build')) / 'run' / 'sound'

CHANNELS, SAMPLE_BYTES, RATE = 1, 2, 22050
# Samples quieter than this are silence; the clips' voice is brought to about -22 LUFS.
SILENCE_DBFS = -40
MOST_LEAD_SECONDS = 0.03
MOST_TAIL_SECONDS = 0.06
# EBU R128's integrated loudness: BS.1770 in 0.4 s blocks; a clip shorter than a block is one.
R128_BLOCK_SECONDS = 0.4
LOUDNESS_SPREAD_DB = 1.0
PEAK_CEILING_DBFS = -1.0
# BS.1770's K-weighting, as sox's shelf and high-pass filters of the same design make it.
K_WEIGHTING = ['treble', '3.99984385397', '1681.9744509555319', '0.7071752369554193q',
               'highpass', '38.13547087613982', '0.5003270373253953q']

# What Open JTalk wrote for 一日 said alone: the dictionary's whole-day reading, and the labels
# of the silence around the sounds (times in units of 100 ns).
MISREAD_TRACE = '''[Text analysis result]
一日,名詞,副詞可能,*,*,*,*,一日,イチニチ,イチニチ,4/4,*,0

[Output label] \n0 3950000 xx^xx-sil+i=ch/A:xx+xx+xx
3950000 4800000 xx^sil-i+ch=i/A:-3+1+4
4800000 5700000 sil^i-ch+i=n/A:-2+2+3
5700000 6150000 i^ch-i+n=i/A:-2+2+3
6150000 6750000 ch^i-n+i=ch/A:-1+3+2
6750000 7350000 i^n-i+ch=i/A:-1+3+2
7350000 8300000 n^i-ch+i=sil/A:0+4+1
8300000 9400000 i^ch-i+sil=xx/A:0+4+1
9400000 14650000 ch^i-sil+xx=xx/A:xx+xx+xx

[Global parameter]
Sampring frequency                     ->    48000(Hz)
'''


def samples_of(path):
    with wave.open(str(path), 'rb') as clip:
        return clip.getframerate(), array.array('h', clip.readframes(clip.getnframes()))


def silent_ends(samples, rate):
    """Seconds of silence before the first and after the last audible sample."""
    level = 32768 * 10 ** (SILENCE_DBFS / 20)
    audible = [i for i, s in enumerate(samples) if abs(s) >= level]
    return audible[0] / rate, (len(samples) - 1 - audible[-1]) / rate


def loudness(path, rate):
    """Gated loudness in R128's blocks, from sox's K-weighted samples."""
    weighted = array.array('f', subprocess.run(
        ['sox', str(path), '-t', 'f32', '-', *K_WEIGHTING], check=True, capture_output=True).stdout)
    size = min(len(weighted), round(R128_BLOCK_SECONDS * rate))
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


def table_with(old, new):
    """The readings table with one line's text changed."""
    text = READINGS.read_text(encoding='utf-8')
    assert text.count(old) == 1, old
    return text.replace(old, new)


class KeptClips(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.table = recorder.read_table(READINGS)
        cls.clips = {clip.name: KEPT_DIR / clip.name for clip in cls.table}

    def test_the_folder_holds_exactly_the_tables_clips(self):
        self.assertEqual(sorted(p.name for p in KEPT_DIR.iterdir()), sorted(self.clips))

    def test_each_clip_says_its_reading_in_the_format_every_player_takes(self):
        faults = []
        for clip in self.table:
            path = self.clips[clip.name]
            with wave.open(str(path), 'rb') as sound:
                form = (sound.getnchannels(), sound.getsampwidth(), sound.getframerate(), sound.getcomptype())
            if form != (CHANNELS, SAMPLE_BYTES, RATE, 'NONE'):
                faults.append(f'{clip.name}: {form}')
            comment = recorder.recorded_comment(path)
            if comment is None or not comment.startswith(f'Open JTalk, {recorder.CREDIT} ('):
                faults.append(f'{clip.name}: does not say it was made by Open JTalk with the voice: {comment!r}')
                continue
            words, reading, analysis = recorder.comment_fields(comment)
            said = recorder.pronunciation(analysis)
            if (words, reading, said) != (clip.words, clip.reading, clip.reading):
                faults.append(f'{clip.name}: {words} read {said} (reading {reading}), '
                              f'the table has {clip.words} read {clip.reading}')
        self.assertEqual(faults, [])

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

    def test_the_run_folder_has_the_kept_clips(self):
        run = {p.name: p.read_bytes() for p in RUN_SOUND_DIR.glob('*.wav')}
        self.assertEqual(sorted(run), sorted(self.clips), f'in {RUN_SOUND_DIR}')
        self.assertEqual([name for name, path in self.clips.items() if run[name] != path.read_bytes()], [])


class Readings(unittest.TestCase):
    def test_a_trace_gives_the_words_pronunciations_and_where_the_voice_is(self):
        analysis = recorder.analysis_of(MISREAD_TRACE)
        self.assertEqual(analysis, ['一日,名詞,副詞可能,*,*,*,*,一日,イチニチ,イチニチ,4/4,*,0'])
        self.assertEqual([round(t, 6) for t in recorder.voice_span(MISREAD_TRACE)], [0.395, 0.94])
        for trace in ('', MISREAD_TRACE.replace('[Output label]', '[Other]')):
            with self.subTest(trace=trace[:20]), self.assertRaises(ValueError):
                recorder.voice_span(trace)

    def test_the_reading_is_the_words_pronunciations_joined(self):
        cases = [  # analysis, what the clip is heard to say
            (['朝,名詞,一般,*,*,*,*,朝,アサ,アサ,1/2,C3,-1', 'です,助動詞,*,*,*,特殊・デス,基本形,です,デス,デス’,1/2,名詞%F1,1'],
             'アサデス'),  # the mark of a devoiced vowel is not part of the reading
            (['頑張り,動詞,自立,*,*,五段・ラ行,連用形,頑張る,ガンバリ,ガンバリ,6/4,*,0',
              'う,助動詞,*,*,*,不変化型,基本形,う,ウ,ー,0/1,動詞%F1/特殊助動詞%F2@0,1'], 'ガンバリー'),
            ([], ''),
        ]
        for analysis, said in cases:
            with self.subTest(said=said):
                self.assertEqual(recorder.pronunciation(analysis), said)
        with self.assertRaises(ValueError):
            recorder.pronunciation(['一日,名詞'])

    def test_a_misread_clip_is_named(self):
        clips = [recorder.Clip('38_1日.wav', '一日', 'ツイタチ'), recorder.Clip('41_4日.wav', '四日', 'ヨッカ')]
        analyses = [recorder.analysis_of(MISREAD_TRACE), ['四日,名詞,副詞可能,*,*,*,*,四日,ヨッカ,ヨッカ,0/3,*,0']]
        self.assertEqual(recorder.misread(clips, analyses), ['  38_1日.wav: 一日 is read イチニチ, not ツイタチ'])


ENGINE = shutil.which('open_jtalk') and Path(recorder.VOICE_FILE).is_file() and Path(recorder.DICTIONARY).is_dir()


@unittest.skipUnless(ENGINE, 'recording needs open_jtalk, the NAIST dictionary and the NIT ATR503 M001 voice')
class Recording(unittest.TestCase):
    def setUp(self):
        self.scratch = Path(tempfile.mkdtemp(prefix='velquin-clips-'))
        self.addCleanup(shutil.rmtree, self.scratch, True)

    def test_a_clip_the_dictionary_misreads_stops_the_recording(self):
        (self.scratch / 'readings.tsv').write_text(
            table_with('\tついたち\tツイタチ\t', '\t一日\tツイタチ\t'), encoding='utf-8')
        run = recorder_run(self.scratch / 'readings.tsv', self.scratch / 'sound')
        self.assertNotEqual(run.returncode, 0)
        self.assertIn('38_1日.wav: 一日 is read イチニチ, not ツイタチ', run.stderr)
        self.assertFalse((self.scratch / 'sound').exists(), 'clips were recorded all the same')

    def test_only_what_changed_is_recorded_again(self):
        sound = self.scratch / 'sound'
        run = recorder_run(READINGS, sound)
        self.assertEqual(run.returncode, 0, run.stderr)
        before = {p.name: p.read_bytes() for p in sound.glob('*.wav')}

        (self.scratch / 'readings.tsv').write_text(table_with('\tです\tデス\n', '\tでーす\tデース\n'), encoding='utf-8')
        (sound / 'stray.wav').write_bytes(b'')
        run = recorder_run(self.scratch / 'readings.tsv', sound)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn('1 recorded, 156 unchanged', run.stdout)
        self.assertEqual(sorted(p.name for p in sound.glob('*.wav')), sorted(before))
        changed = sorted(p.name for p in sound.glob('*.wav') if p.read_bytes() != before[p.name])
        self.assertEqual(changed, ['72_です.wav'])
        self.assertEqual(recorder.comment_fields(recorder.recorded_comment(sound / '72_です.wav'))[:2],
                         ('でーす', 'デース'))

        # Each figure that shapes a clip records every clip again.
        for name, value in [('TAIL_SECONDS', 0.02), ('LOUDNESS_LUFS', -23.0)]:
            with self.subTest(changed=name):
                run = recorder_run(self.scratch / 'readings.tsv', sound, changed={name: value})
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertIn('157 recorded, 0 unchanged', run.stdout)


if __name__ == '__main__':
    unittest.main()
