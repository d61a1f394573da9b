"""The voice clips kept in the tree, as the readings table names them and as a sentence joins
them: each says its reading (from the analysis it carries, without the engine), in the format
every WINMM plays, with little silence before the voice and after it (but the pause that ends
a phrase) and no click at either end, the sentences the clock says within a spread of
loudness, no clipping, and the run folder holds exactly them. With Open JTalk installed, also
the recorder: its refusal of a clip the dictionary misreads, and its recording again of only
what changed."""
import array
import importlib.util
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
# A clip is cut out of speech and faded at both ends, so no join clicks.
MOST_EDGE_SAMPLE = 32
# A clip that ends a phrase carries the pause a reader makes there.
PHRASE_PAUSE_SECONDS = (0.35, 0.5)
# EBU R128's integrated loudness: BS.1770 in 0.4 s blocks; a sound shorter than a block is one.
# Loudness is a sentence's, as the clock plays it: within a sentence, speech is not level. Each
# sentence a clip is cut from is spoken at one loudness, and the clips' gains are fitted both to
# the levels their words have in the sentences they are played in and to one loudness for each
# sentence as played; the same words are said louder or quieter from one sentence to another
# (二時 in 二時です and in 二時二十九分です by 4 LU), so the sentences as played still spread
# wider than the spoken ones: 2.8 LU over these, the limit leaving a third of a LU to spare.
R128_BLOCK_SECONDS = 0.4
SENTENCE_LOUDNESS_SPREAD_LU = 3.1
PEAK_CEILING_DBFS = -1.0
# What the platform's player leaves between two clips.
PLAYER_GAP_SECONDS = 0.022
# BS.1770's K-weighting, as sox's shelf and high-pass filters of the same design make it.
K_WEIGHTING = ['treble', '3.99984385397', '1681.9744509555319', '0.7071752369554193q',
               'highpass', '38.13547087613982', '0.5003270373253953q']

# The clips of the clock's sentences, by index in the readings table.
HOUR, MINUTE, POLITE_ENDING = 73, 97, 71
GREETINGS, MONTH, DAY, WEEKDAY = (0, 1, 2, 3), 25, 37, 18
KINDS_OF_DAY, CASUAL_ENDING, CLOSING_PHRASE = (68, 69, 70), 72, 9


def spoken_sentences():
    """A spread of what the clock says: every hourly sentence, every hour and every minute of
    the click sentences, and greetings with each greeting word (and none), month, weekday and
    kind of day."""
    sentences = [[HOUR + hour, POLITE_ENDING] for hour in range(24)]
    sentences += [[HOUR + hour, MINUTE + minute, POLITE_ENDING] for hour in range(24) for minute in range(hour % 6, 60, 6)]
    for number, greeting in enumerate((None, *GREETINGS)):
        for month in range(12):
            day, weekday = (month * 7 + number * 11) % 31, (month + number) % 7
            kind = KINDS_OF_DAY[(month + number) % 3]
            sentences.append(([] if greeting is None else [greeting]) +
                             [MONTH + month, DAY + day, WEEKDAY + weekday, kind, CASUAL_ENDING, CLOSING_PHRASE])
    return sentences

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

# What Open JTalk wrote for 一時2分です, its labels cut to the sound each names: the minutes
# are in figures, which the analysis gives as a kanji.
MINUTE_TRACE = '''[Text analysis result]
一時,名詞,副詞可能,*,*,*,*,一時,イチジ,イチジ,2/3,C1,-1
二,名詞,数,*,*,*,*,二,ニ,ニ,1/1,C3,0
分,名詞,接尾,助数詞,*,*,*,分,フン,フン,1/2,C3,1
です,助動詞,*,*,*,特殊・デス,基本形,です,デス,デス’,1/2,名詞%F2@1/動詞%F1/形容詞%F2@0,1

[Output label]
0 3950000 xx^xx-sil+i=ch
3950000 4800000 xx^sil-i+ch=i
4800000 5700000 sil^i-ch+i=j
5700000 6150000 i^ch-i+j=i
6150000 7150000 ch^i-j+i=n
7150000 7750000 i^j-i+n=i
7750000 8350000 j^i-n+i=f
8350000 8950000 i^n-i+f=u
8950000 9750000 n^i-f+u=N
9750000 10500000 i^f-u+N=d
10500000 11400000 f^u-N+d=e
11400000 11950000 u^N-d+e=s
11950000 12700000 N^d-e+s=U
12700000 14550000 d^e-s+U=sil
14550000 15250000 e^s-U+sil=xx
15250000 20250000 s^U-sil+xx=xx

'''


def samples_of(path):
    with wave.open(str(path), 'rb') as clip:
        return clip.getframerate(), array.array('h', clip.readframes(clip.getnframes()))


def silent_ends(samples, rate):
    """Seconds of silence before the first and after the last audible sample."""
    level = 32768 * 10 ** (SILENCE_DBFS / 20)
    audible = [i for i, s in enumerate(samples) if abs(s) >= level]
    return audible[0] / rate, (len(samples) - 1 - audible[-1]) / rate


def loudness(samples, rate):
    """Gated loudness in R128's blocks of 16-bit samples, from sox's K-weighted samples."""
    weighted = array.array('f', subprocess.run(
        ['sox', '-t', 's16', '-r', str(rate), '-c', '1', '-', '-t', 'f32', '-', *K_WEIGHTING],
        input=samples.tobytes(), check=True, capture_output=True).stdout)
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

    def test_every_clip_starts_on_its_voice_and_ends_on_it_or_on_its_phrases_pause(self):
        faults = []
        for clip in self.table:
            rate, samples = samples_of(self.clips[clip.name])
            lead, tail = silent_ends(samples, rate)
            shortest, longest = PHRASE_PAUSE_SECONDS if clip.ends_phrase() else (0, MOST_TAIL_SECONDS)
            if lead > MOST_LEAD_SECONDS or not shortest <= tail <= longest:
                faults.append(f'{clip.name}: {lead:.3f} s before, {tail:.3f} s after'
                              + (' (ends a phrase)' if clip.ends_phrase() else ''))
            if max(abs(samples[0]), abs(samples[-1])) > MOST_EDGE_SAMPLE:
                faults.append(f'{clip.name}: starts at {samples[0]} and ends at {samples[-1]}, a click at the join')
        self.assertEqual(faults, [], f'silence above {SILENCE_DBFS} dBFS limits {MOST_LEAD_SECONDS} s before the '
                                     f'voice and {MOST_TAIL_SECONDS} s after it, or {PHRASE_PAUSE_SECONDS} s at '
                                     f'the end of a phrase, and no sample above {MOST_EDGE_SAMPLE} at either end')

    def test_every_sentence_at_one_loudness_and_no_clipping(self):
        pcm = {}
        for number, clip in enumerate(self.table):
            rate, pcm[number] = samples_of(self.clips[clip.name])
        gap = array.array('h', bytes(2 * round(PLAYER_GAP_SECONDS * RATE)))
        levels = {}
        for sentence in spoken_sentences():
            played = array.array('h')
            for number in sentence:
                played += pcm[number] + gap
            levels[' '.join(self.table[n].name[:-4] for n in sentence)] = loudness(played, RATE)
        quietest, loudest = min(levels, key=levels.get), max(levels, key=levels.get)
        self.assertLessEqual(levels[loudest] - levels[quietest], SENTENCE_LOUDNESS_SPREAD_LU,
                             f'{quietest} at {levels[quietest]:.2f} LUFS, {loudest} at {levels[loudest]:.2f} LUFS')
        peaks = {name: 20 * math.log10(max(abs(s) for s in pcm[n]) / 32768)
                 for n, name in enumerate(clip.name for clip in self.table)}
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

    def test_a_clip_is_found_in_its_sentence_by_the_words_around_it(self):
        analysis, first, last = recorder.place_in(recorder.Clip('126_02.wav', '2分', 'ニフン', '一時{}です'), MINUTE_TRACE)
        self.assertEqual([line.split(',')[0] for line in analysis], ['二', '分'])
        labels = recorder.labels_of(MINUTE_TRACE)
        self.assertEqual([sound for _, _, sound in labels[first:last + 1]], ['n', 'i', 'f', 'u', 'N'])
        self.assertEqual([round(labels[first][0], 3), round(labels[last][1], 3)], [0.775, 1.14])
        for carrier in ('一{}です', '一時{}でした'):  # not at a word's boundary; other words after it
            with self.subTest(carrier=carrier), self.assertRaises(ValueError):
                recorder.place_in(recorder.Clip('126_02.wav', '2分', 'ニフン', carrier), MINUTE_TRACE)

    def test_a_clip_ends_a_phrase_where_its_sentence_pauses(self):
        cases = [('{}。今日も', True), ('一月{}、水曜日', True), ('十二時{}です', False), ('{}', False)]
        for carrier, ends in cases:
            with self.subTest(carrier=carrier):
                self.assertEqual(recorder.Clip('x.wav', '二日', 'フツカ', carrier).ends_phrase(), ends)

    def test_a_misread_clip_is_named(self):
        clips = [recorder.Clip('38_1日.wav', '一日', 'ツイタチ'), recorder.Clip('41_4日.wav', '四日', 'ヨッカ')]
        analyses = [recorder.analysis_of(MISREAD_TRACE), ['四日,名詞,副詞可能,*,*,*,*,四日,ヨッカ,ヨッカ,0/3,*,0']]
        self.assertEqual(recorder.misread(clips, analyses), ['  38_1日.wav: 一日 is read イチニチ, not ツイタチ'])


ENGINE = shutil.which('open_jtalk') and Path(recorder.VOICE_FILE).is_file() and Path(recorder.DICTIONARY).is_dir()
FITTING = all(importlib.util.find_spec(name) for name in ('numpy', 'scipy'))


@unittest.skipUnless(ENGINE and FITTING, 'recording needs open_jtalk, the NAIST dictionary, the NIT ATR503 M001 voice '
                                         'and numpy and scipy')
class Recording(unittest.TestCase):
    def setUp(self):
        self.scratch = Path(tempfile.mkdtemp(prefix='velquin-clips-'))
        self.addCleanup(shutil.rmtree, self.scratch, True)

    def test_a_clip_the_dictionary_misreads_stops_the_recording(self):
        (self.scratch / 'readings.tsv').write_text(
            # Said alone, not in its sentence, where the dictionary reads it ついたち.
            table_with('\tついたち\tツイタチ\tこんにちは。一月{}、水曜日平日だよ。今日もよろしくおねがいします\t',
                       '\t一日\tツイタチ\t{}\t'), encoding='utf-8')
        run = recorder_run(self.scratch / 'readings.tsv', self.scratch / 'sound')
        self.assertNotEqual(run.returncode, 0)
        self.assertIn('38_1日.wav: 一日 is read イチニチ, not ツイタチ', run.stderr)
        self.assertFalse((self.scratch / 'sound').exists(), 'clips were recorded all the same')

    def test_only_what_changed_is_recorded_again(self):
        sound = self.scratch / 'sound'
        run = recorder_run(READINGS, sound)
        self.assertEqual(run.returncode, 0, run.stderr)
        before = {p.name: p.read_bytes() for p in sound.glob('*.wav')}

        # A clip the clock plays in no sentence, so no other clip's gain moves with it.
        (self.scratch / 'readings.tsv').write_text(table_with('\t朝です\tアサデス\t', '\t朝でーす\tアサデース\t'),
                                                   encoding='utf-8')
        (sound / 'stray.wav').write_bytes(b'')
        run = recorder_run(self.scratch / 'readings.tsv', sound)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn('1 recorded, 156 unchanged', run.stdout)
        self.assertEqual(sorted(p.name for p in sound.glob('*.wav')), sorted(before))
        changed = sorted(p.name for p in sound.glob('*.wav') if p.read_bytes() != before[p.name])
        self.assertEqual(changed, ['06_朝です.wav'])
        self.assertEqual(recorder.comment_fields(recorder.recorded_comment(sound / '06_朝です.wav'))[:2],
                         ('朝でーす', 'アサデース'))

        # Each figure that shapes a clip records every clip again.
        for name, value in [('TAIL_SECONDS', 0.02), ('LOUDNESS_LUFS', -23.0)]:
            with self.subTest(changed=name):
                run = recorder_run(self.scratch / 'readings.tsv', sound, changed={name: value})
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertIn('157 recorded, 0 unchanged', run.stdout)


if __name__ == '__main__':
    unittest.main()
