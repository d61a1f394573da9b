#!/usr/bin/env python3
"""Records the clock's voice clips with Open JTalk, the NAIST dictionary and the HTS voice
"NIT ATR503 M001", from a table of the clips' words, the readings they must be given and the
sentences they are cut from.

    make_voice_clips.py READINGS.tsv OUT_DIR
    make_voice_clips.py --analysis READINGS.tsv   (prints what Open JTalk makes of each clip's words)

The clips are kept in the source tree (resources/sound); this is run by hand to record them
again: python3 tools/make_voice_clips.py tools/voice_readings.tsv resources/sound. It needs the
Debian packages open-jtalk, open-jtalk-mecab-naist-jdic and, from Debian's contrib area,
hts-voice-nitech-jp-atr503-m001.

READINGS.tsv has one line per clip: index, file name (UTF-8, "sound/..." as the clip table
names it), the words Open JTalk is given, the reading in katakana as the clock must say it
(long vowels with ー, as Open JTalk writes its pronunciations), the sentence the clip is cut
from ({} standing for its words), and why the words differ from the clip's own, where they
do. Lines starting with # are comments. Every clip lands in OUT_DIR under its file name proper.

A sentence the clock says is its clips played one after another. Each clip alone would be an
utterance of its own, with its own pitch and level, so a sentence would reset at every join:
instead each clip is cut out of a sentence that Open JTalk speaks around it, the place in a
sentence where the clock plays it, at the times of the engine's own labels (its -ot trace),
at the boundary of the clip's first and last sounds. A clip that ends a phrase there (before
、 or 。) keeps the pause that follows it. Each sentence spoken is brought to one loudness as a
whole, so a clip keeps the level it has in speech; then, since the same words are said a
little louder or quieter, and a phrase's pause a little longer or shorter, from one sentence
to another, each clip's pause is set so that the silence heard after it lies halfway between
the shortest and the longest after its words in the sentences the clock plays it in (every
date of a year), each spoken whole, and the clips' gains are fitted together, by least squares, to
the levels of their words there and to one loudness for every sentence as played. Clips the
clock plays in no sentence are spoken alone. Recording needs numpy and scipy besides the
packages above.

Nothing is recorded unless, for every clip, the words of its sentence that make up the clip's
words are whole words of Open JTalk's text analysis and their pronunciations join into exactly
the table's reading: a clip the dictionary misreads stops the recording, named. The mark ’
that Open JTalk puts after a vowel it devoices is not part of the reading.

Each WAV carries in an INFO comment what made it (the packages' versions, the resampling, the
cut and the loudness), its words, its reading, its sentence, where in the sentence it was cut
and Open JTalk's analysis of its words, so a clip's reading can be checked without the engine,
and only clips whose comment would differ are recorded again; WAV files in OUT_DIR that the
table does not name are removed, so the folder always holds exactly the table's clips. A
change to how the samples are processed that keeps these figures needs the folder's clips
deleted.
"""
import array
import calendar
import concurrent.futures
import itertools
import math
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import unicodedata
import wave
from pathlib import Path

CLIP_COUNT = 157
FOLDER_PREFIX = 'sound/'

DICTIONARY = '/var/lib/mecab/dic/open-jtalk/naist-jdic'
VOICE_FILE = '/usr/share/hts-voice/nitech-jp-atr503-m001/nitech_jp_atr503_m001.htsvoice'
PACKAGES = ['open-jtalk', 'open-jtalk-mecab-naist-jdic', 'hts-voice-nitech-jp-atr503-m001']
CREDIT = 'HTS voice "NIT ATR503 M001", Nagoya Institute of Technology, CC BY 3.0'
# Open JTalk speaks at the voice's own rate; the clips are kept at a rate that every WINMM
# plays and that keeps the ZIP small, resampled by sox's filter.
CLIP_RATE = 22050
RESAMPLER = ['rate', '-v']

# A clip runs from the start of its first sound to the end of its last, as the labels time
# them. Where a cut falls in silence (the sentence's ends, a stop's closure, a pause) the voice
# is the samples at or above VOICE_FLOOR_DBFS, once brought to the clips' loudness: at most
# LEAD_SECONDS of silence are kept before it, and at the end of the sentence TAIL_SECONDS after
# it. A cut inside the voice fades over FADE_SECONDS, so no join clicks.
VOICE_FLOOR_DBFS = -40.0
LEAD_SECONDS = 0.01
TAIL_SECONDS = 0.03
FADE_SECONDS = 0.005
# A clip that ends a phrase keeps the pause the engine makes after it, less the silence the
# platform's player leaves between two clips and the next clip's lead, so that the silence
# heard at the join lies halfway between the shortest and the longest heard after its words in
# the sentences the clock plays it in (see below).
PLAYER_GAP_SECONDS = 0.022
# Every sentence spoken is brought, as a whole, to this loudness, EBU R128's integrated loudness
# as ITU-R BS.1770 measures it (K-weighted, in blocks of LOUDNESS_BLOCK_SECONDS overlapping by
# three quarters, gated). Below full scale by more than any sentence's peak rises above its
# loudness, so no gain clips.
LOUDNESS_LUFS = -22.0
LOUDNESS_BLOCK_SECONDS = 0.4
PEAK_CEILING_DB = -1.0
# A word is not said at one level in every sentence: a clip cut from one sentence is louder or
# quieter, against the rest, than the same words in another, and a clip played in two kinds of
# sentence (the hour, in 二時です and in 二時二十九分です) cannot have the level of both. So the
# clips' gains are fitted together, by least squares over every sentence the clock says, to two
# things: each clip's level against the level of its words in that sentence spoken whole by
# Open JTalk and brought to LOUDNESS_LUFS (so a sentence played clip after clip keeps the shape
# of one spoken whole), and the loudness of the sentence as played, clip after clip with the
# player's gap, against LOUDNESS_LUFS (so the sentences are about as loud as each other). A
# level is the mean K-weighted power of the LEVEL_FRAME_SECONDS frames of a span within
# LOUDER_FRAMES_DB of its loudest. What the clock says, by clip index: the time, the hour, and
# the greeting (its first clip is left out at the one hour that has no greeting word), with the
# breaks a reader makes in it.
TIME_SENTENCE = TIME_SENTENCE = [range(73, 97), range(97, 157), [71]]
HOURLY_SENTENCE = [range(73, 97), [71]]
GREETING_SENTENCE = [range(0, 4), range(25, 37), range(37, 68), range(18, 25), range(68, 71), [72], [9]]
GREETING_BREAKS = {0: '。', 2: '、', 5: '。'}  # after the greeting word, the day and だよ
LEVEL_FRAME_SECONDS = 0.01
LOUDER_FRAMES_DB = 20
# The weights of the fit, by kind of sentence: first of each squared miss (in LU) of a clip's
# level in a sentence of that kind, and then of a sentence's loudness miss, times the first. An
# hourly sentence weighs 20 time sentences, so the 24 count for a third of the 1,440 in all and
# the hour clips keep their levels in both about as well. The time and hourly sentences trade
# their loudness for their clips' levels evenly: held to one loudness harder, the time
# sentences' clips lose their levels. The greetings share no clip with them and their clips are
# within their levels with room to spare, so they are held to one loudness hard.
SENTENCE_WEIGHTS = {'time': 1.0, 'hour': 20.0, 'greeting': 1.0}
SENTENCE_LOUDNESS_WEIGHTS = {'time': 1.0, 'hour': 1.0, 'greeting': 30.0}
# BS.1770's K-weighting: sox's shelf and high-pass filters of the same design.
K_WEIGHTING = ['treble', '3.99984385397', '1681.9744509555319', '0.7071752369554193q',
               'highpass', '38.13547087613982', '0.5003270373253953q']

# The fields of a word in Open JTalk's text analysis: the surface is the first, the
# pronunciation the tenth.
PRONUNCIATION_FIELD = 9
DEVOICED_MARK = '\u2019'
ANALYSIS_HEADING = '[Text analysis result]'
LABEL_HEADING = '[Output label]'
SILENCE = 'sil'
PAUSE = 'pau'
LABEL_TIME_UNIT = 1e-7
WORDS_MARK = '{}'
PHRASE_ENDS = '、。'
# Katakana that share a mora with the one before them, and morae that are one sound alone (a
# vowel, ン, ッ, ー); every other mora is a consonant and a vowel, two sounds in the labels.
SMALL_KANA = 'ァィゥェォャュョヮ'
ONE_SOUND_MORAE = 'アイウエオンッー'


class Clip:
    def __init__(self, name, words, reading, carrier=WORDS_MARK):
        self.name, self.words, self.reading, self.carrier = name, words, reading, carrier

    def sentence(self):
        return self.carrier.replace(WORDS_MARK, self.words)

    def ends_phrase(self):
        """Whether the clip's sentence pauses right after it."""
        after = self.carrier.split(WORDS_MARK, 1)[1]
        return after[:1] in tuple(PHRASE_ENDS)


def is_katakana(ch):
    return '\u30a1' <= ch <= '\u30fa' or ch == '\u30fc'


def read_table(path):
    entries = {}
    names = set()
    for number, line in enumerate(Path(path).read_text(encoding='utf-8').splitlines(), 1):
        if not line.strip() or line.startswith('#'):
            continue
        fields = line.split('\t')
        where = f'{path}:{number}'
        if len(fields) not in (5, 6):
            sys.exit(f'{where}: expected index, file name, words, reading, sentence and (where the words are '
                     f'changed) why, separated by tabs')
        index_text, name, words, reading, carrier = fields[:5]
        index = int(index_text)
        if not 0 <= index < CLIP_COUNT or index in entries:
            sys.exit(f'{where}: index {index} is out of range or given twice')
        if not name.startswith(FOLDER_PREFIX) or not name.endswith('.wav') or '/' in name[len(FOLDER_PREFIX):]:
            sys.exit(f'{where}: {name!r} is not a WAV file directly in {FOLDER_PREFIX}')
        if name in names:
            sys.exit(f'{where}: {name!r} is named twice')
        if not words.strip():
            sys.exit(f'{where}: no words to speak')
        if not reading or not all(is_katakana(ch) for ch in reading):
            sys.exit(f'{where}: the reading {reading!r} must be katakana only')
        if carrier.count(WORDS_MARK) != 1:
            sys.exit(f'{where}: the sentence {carrier!r} must hold {WORDS_MARK} once, where the words go')
        names.add(name)
        entries[index] = Clip(name[len(FOLDER_PREFIX):], words, reading, carrier)
    missing = sorted(set(range(CLIP_COUNT)) - set(entries))
    if missing:
        sys.exit(f'{path}: no reading for the indexes {missing}')
    return [entries[i] for i in range(CLIP_COUNT)]


def trace_section(trace, heading):
    """The lines of one section of an Open JTalk trace, up to the blank line that ends it."""
    lines = trace.split('\n')
    starts = [at for at, line in enumerate(lines) if line.strip() == heading]
    if not starts:
        raise ValueError(f'the trace holds no {heading}')
    return list(itertools.takewhile(lambda line: line.strip(), lines[starts[0] + 1:]))


def analysis_of(trace):
    """The lines of the text analysis in an Open JTalk trace, one word each."""
    return trace_section(trace, ANALYSIS_HEADING)


def labels_of(trace):
    """(start, end, sound) in seconds of each label of the trace: a full-context label whose
    sound stands between - and +."""
    labels = []
    for line in trace_section(trace, LABEL_HEADING):
        start, end, label = line.split(maxsplit=2)
        labels.append((int(start) * LABEL_TIME_UNIT, int(end) * LABEL_TIME_UNIT, label.split('-', 1)[1].split('+', 1)[0]))
    return labels


def voice_span(trace):
    """Seconds from the start of the speech to the start of its first sound and to the end of
    its last, from the trace's labels, leaving out the silence at either end."""
    sounds = [(start, end) for start, end, sound in labels_of(trace) if sound != SILENCE]
    if not sounds:
        raise ValueError('the trace labels no sound but silence')
    return sounds[0][0], sounds[-1][1]


def fields_of(line):
    fields = line.split(',')
    if len(fields) <= PRONUNCIATION_FIELD:
        raise ValueError(f'a word of the analysis has no pronunciation: {line!r}')
    return fields


def pronunciation(analysis):
    """The pronunciations of the words of an analysis joined, without the devoicing mark."""
    return ''.join(fields_of(line)[PRONUNCIATION_FIELD] for line in analysis).replace(DEVOICED_MARK, '')


def sound_count(line):
    """How many sounds (labels) the engine makes of a word of its analysis; none for a mark,
    whose pause is a label of its own."""
    fields = fields_of(line)
    if fields[1] == '記号':
        return 0
    said = fields[PRONUNCIATION_FIELD].replace(DEVOICED_MARK, '')
    morae = [ch for ch in said if ch not in SMALL_KANA]
    return sum(1 if ch in ONE_SOUND_MORAE else 2 for ch in morae)


def normal(text):
    return unicodedata.normalize('NFKC', text)


def place_in(clip, trace):
    """The analysis of the clip's words within its sentence and the indexes of the labels of
    its first and last sounds; ValueError when its words are not whole words there or the
    labels do not match the analysis."""
    analysis, labels = analysis_of(trace), labels_of(trace)
    surfaces = [normal(fields_of(line)[0]) for line in analysis]
    before, after = (normal(part) for part in clip.carrier.split(WORDS_MARK))
    # The words around the clip's are found by their text; the clip's own may be written in
    # figures, which the analysis gives as kanji.
    first = next((n for n in range(len(surfaces) + 1) if ''.join(surfaces[:n]) == before), None)
    last = next((n for n in range(len(surfaces), -1, -1) if ''.join(surfaces[n:]) == after), None)
    if first is None or last is None or last <= first:
        raise ValueError(f'{clip.words} is not made of whole words of {clip.sentence()}')
    spoken = [number for number, label in enumerate(labels) if label[2] not in (SILENCE, PAUSE)]
    if sum(sound_count(line) for line in analysis) != len(spoken):
        raise ValueError(f'the labels of {clip.sentence()} do not match its analysis')
    start = sum(sound_count(line) for line in analysis[:first])
    count = sum(sound_count(line) for line in analysis[first:last])
    return analysis[first:last], spoken[start], spoken[start + count - 1]


def misread(clips, analyses):
    """A line for each clip whose analysis does not give its reading."""
    return [f'  {clip.name}: {clip.words} is read {pronunciation(analysis) or "(nothing)"}, not {clip.reading}'
            for clip, analysis in zip(clips, analyses) if pronunciation(analysis) != clip.reading]


def speak(text, scratch):
    """Open JTalk's speech of the text (a 16-bit WAV at the voice's rate) and its trace."""
    scratch.mkdir(parents=True, exist_ok=True)
    words, spoken, trace = scratch / 'words.txt', scratch / 'spoken.wav', scratch / 'trace.txt'
    words.write_text(text + '\n', encoding='utf-8')
    subprocess.run(['open_jtalk', '-x', DICTIONARY, '-m', VOICE_FILE, '-ow', str(spoken), '-ot', str(trace),
                    str(words)], check=True, capture_output=True, stdin=subprocess.DEVNULL)
    return spoken, trace.read_text(encoding='utf-8')


def k_weighted(samples, rate):
    """BS.1770's two filters, a high shelf for the head and a high pass."""
    out = subprocess.run(['sox', '-t', 'f32', '-r', str(rate), '-c', '1', '-', '-t', 'f32', '-', *K_WEIGHTING],
                         input=array.array('f', samples).tobytes(), check=True, capture_output=True).stdout
    return array.array('f', out)


def loudness(samples, rate, block_seconds=LOUDNESS_BLOCK_SECONDS):
    """LUFS of samples in full scale 1: the mean power of the blocks (overlapping by three
    quarters) that pass BS.1770's gates, above -70 LUFS and less than 10 LU below the mean of
    those; a sound shorter than a block is one block."""
    weighted = k_weighted(samples, rate)
    energy = list(itertools.accumulate((y * y for y in weighted), initial=0.0))
    size = min(len(weighted), round(block_seconds * rate))
    powers = [(energy[at + size] - energy[at]) / size for at in range(0, len(weighted) - size + 1, max(1, size // 4))]

    def lufs(power):
        return -0.691 + 10 * math.log10(power) if power > 0 else -math.inf

    audible = [p for p in powers if lufs(p) > -70]
    floor = lufs(sum(audible) / len(audible)) - 10
    kept = [p for p in audible if lufs(p) > floor]
    return lufs(sum(kept) / len(kept))


def resampled(spoken):
    """The speech at the clips' rate, as floats in full scale 1."""
    out = subprocess.run(['sox', str(spoken), '-t', 'f32', '-c', '1', '-', *RESAMPLER, str(CLIP_RATE)],
                         check=True, capture_output=True, stdin=subprocess.DEVNULL).stdout
    return array.array('f', out)


class Sentence:
    """A sentence Open JTalk spoke, at the clips' rate and loudness, with its trace."""

    def __init__(self, spoken, trace):
        self.trace, self.labels = trace, labels_of(trace)
        samples = resampled(spoken)
        if not any(samples):
            raise RuntimeError('Open JTalk said nothing')
        self.samples = samples
        first, last = voice_span(trace)
        gain = 10 ** ((LOUDNESS_LUFS - loudness(samples[self.at(first):self.at(last)], CLIP_RATE)) / 20)
        self.samples = [s * gain for s in samples]

    def at(self, seconds):
        return min(len(self.samples), round(seconds * CLIP_RATE))

    def cut(self, first, last, pause=None):
        """The samples of the labels first to last, and where they were cut, in seconds: see
        the figures above. A clip that ends a phrase ends on the pause that makes the silence
        heard at its join `pause` seconds, when given, or on its sentence's own."""
        floor = 10 ** (VOICE_FLOOR_DBFS / 20)
        begin, end = self.at(self.labels[first][0]), self.at(self.labels[last][1])
        audible = [i for i in range(begin, end) if abs(self.samples[i]) >= floor]
        if not audible:
            raise RuntimeError('the clip is silent in its sentence')
        begin = max(begin, audible[0] - round(LEAD_SECONDS * CLIP_RATE))
        following = self.labels[last + 1][2]
        silence = 0
        if following == PAUSE and pause is None:
            length = self.labels[last + 1][1] - self.labels[last + 1][0]
            wanted = round((self.labels[last][1] + length - PLAYER_GAP_SECONDS) * CLIP_RATE)
            end = self.at(min(self.labels[last + 1][1], wanted / CLIP_RATE))
            silence = max(0, wanted - end)
        elif following == PAUSE:
            # What is heard at the join: the clip's silence after its voice, the player's gap and
            # the lead of the clip that follows.
            pause_end = self.at(self.labels[last + 1][1])
            voice_end = max(i for i in range(begin, pause_end) if abs(self.samples[i]) >= floor) + 1
            wanted = voice_end + round((pause - PLAYER_GAP_SECONDS - LEAD_SECONDS) * CLIP_RATE)
            end = min(pause_end, wanted)
            silence = max(0, wanted - end)
        elif following == SILENCE:
            end = min(end, audible[-1] + 1 + round(TAIL_SECONDS * CLIP_RATE))
        part = self.samples[begin:end]
        fade = round(FADE_SECONDS * CLIP_RATE)
        for i in range(min(fade, len(part))):
            part[i] *= i / fade
            part[-1 - i] *= i / fade
        return part + [0.0] * silence, begin / CLIP_RATE, (end + silence) / CLIP_RATE


def tool_versions():
    """The Debian packages' versions, and sox's: another version may speak or filter otherwise."""
    missing = [p for p in PACKAGES if shutil.which('dpkg-query') is None or subprocess.run(
        ['dpkg-query', '-W', '-f', '${Status}', p], capture_output=True, text=True).stdout != 'install ok installed']
    if missing or not shutil.which('sox'):
        sys.exit(f'recording needs the Debian packages {" ".join(PACKAGES)} and sox; missing: '
                 f'{" ".join(missing) or "sox"} (the voice is in the contrib area)')
    listed = subprocess.run(['dpkg-query', '-W', '-f', '${Package} ${Version}\n', *PACKAGES], check=True,
                            capture_output=True, text=True).stdout
    sox = subprocess.run(['sox', '--version'], check=True, capture_output=True, text=True).stdout.split()[-1]
    return ', '.join(listed.split('\n')[:-1]) + f', sox {sox}'


def k_weighting_filters(rate):
    """BS.1770's two biquads (b, a), a high shelf for the head and a high pass, at any rate."""
    gain, q, centre = 3.99984385397, 0.7071752369554193, 1681.9744509555319
    a, w = 10 ** (gain / 40), 2 * math.pi * centre / rate
    alpha, cos, root = math.sin(w) / (2 * q), math.cos(w), math.sqrt(a)
    shelf = ([a * ((a + 1) + (a - 1) * cos + 2 * root * alpha), -2 * a * ((a - 1) + (a + 1) * cos),
              a * ((a + 1) + (a - 1) * cos - 2 * root * alpha)],
             [(a + 1) - (a - 1) * cos + 2 * root * alpha, 2 * ((a - 1) - (a + 1) * cos),
              (a + 1) - (a - 1) * cos - 2 * root * alpha])
    q, centre = 0.5003270373253953, 38.13547087613982
    w = 2 * math.pi * centre / rate
    alpha, cos = math.sin(w) / (2 * q), math.cos(w)
    high_pass = ([(1 + cos) / 2, -(1 + cos), (1 + cos) / 2], [1 + alpha, -2 * cos, 1 - alpha])
    return [shelf, high_pass]


def said_sentences(clips):
    """(kind, clip indexes, words) of the sentences the clock says: every time and hourly
    sentence, and greetings of each greeting word (and none) on every day of a leap year, the
    weekdays and kinds of day taken in turn. Every date, since the engine's pause after the
    day grows with the month before it."""
    said = [('time', [h, m, e], '') for h, m, e in itertools.product(*TIME_SENTENCE)]
    said += [('hour', [h, e], '') for h, e in itertools.product(*HOURLY_SENTENCE)]
    said = [(kind, sentence, ''.join(clips[n].words for n in sentence)) for kind, sentence, _ in said]
    greetings, months, days, weekdays, kinds, ending, closing = GREETING_SENTENCE
    words_of = [clip.words for clip in clips]
    for number, greeting in enumerate([None, *greetings]):
        dates = [(month, day) for month in range(1, 13) for day in range(1, calendar.monthrange(2024, month)[1] + 1)]
        for turn, (month, day) in enumerate(dates):
            words = [greeting, months[month - 1], days[day - 1], weekdays[(turn + number) % len(weekdays)],
                     kinds[(turn + 2 * number) % len(kinds)], *ending, *closing]
            said.append(('greeting', [n for n in words if n is not None], greeting_text(words_of, words)))
    return said


def greeting_text(words, places):
    """A greeting's words as one utterance says them, with a reader's breaks: `places` holds the
    clip index said in each of the seven places of GREETING_SENTENCE, None for a place left
    out (the greeting word, at the hour that has none), and `words` the words by clip index."""
    return ''.join(words[n] + GREETING_BREAKS.get(place, '') for place, n in enumerate(places) if n is not None)


def span_level(weighted, begin, end):
    """The level of samples begin to end of a K-weighted sound (see LOUDER_FRAMES_DB)."""
    size = round(LEVEL_FRAME_SECONDS * CLIP_RATE)
    part = weighted[begin:end]
    frames = len(part) // size
    if frames == 0:
        return None
    powers = (part[:frames * size] ** 2).reshape(frames, size).mean(axis=1)
    kept = powers[powers >= powers.max() / 10 ** (LOUDER_FRAMES_DB / 10)]
    return 10 * math.log10(kept.mean()) if kept.mean() > 0 else None


def k_weighted_array(samples):
    import numpy
    from scipy import signal

    weighted = numpy.asarray(samples, dtype=float)
    for b, a in k_weighting_filters(CLIP_RATE):
        weighted = signal.lfilter(b, a, weighted)
    return weighted


def spans_in(trace, word_counts):
    """The first and last label of each clip's words, given how many words of the analysis
    each clip has, in order, with marks between them."""
    analysis, labels = analysis_of(trace), labels_of(trace)
    sounds = [n for n, label in enumerate(labels) if label[2] not in (SILENCE, PAUSE)]
    spans, word, sound = [], 0, 0
    for count in word_counts:
        while word < len(analysis) and fields_of(analysis[word])[1] == '記号':
            word += 1
        said = sum(sound_count(line) for line in analysis[word:word + count])
        spans.append((sounds[sound], sounds[sound + said - 1]))
        word, sound = word + count, sound + said
    if sound != len(sounds):
        raise ValueError('the labels do not match the analysis')
    return spans


def heard_pauses(samples, gain, labels):
    """The silence heard at each pause of a sentence, by label index: from the last sample of
    the voice before the pause's end to the first after it."""
    import numpy

    floor = 10 ** (VOICE_FLOOR_DBFS / 20)
    loud = numpy.nonzero(numpy.abs(numpy.asarray(samples, dtype=float) * gain) >= floor)[0]
    heard = {}
    for number, (_, end, name) in enumerate(labels):
        if name == PAUSE:
            after = numpy.searchsorted(loud, round(end * CLIP_RATE))
            if 0 < after < len(loud):
                heard[number] = (loud[after] - loud[after - 1] - 1) / CLIP_RATE
    return heard


def spoken_whole(clips, placed, scratch):
    """(kind, clip indexes, the level of each clip's words or None) of every sentence the clock
    says, spoken whole and brought to LOUDNESS_LUFS; and for each clip that ends a phrase, the
    silence heard after its words halfway between the shortest and the longest in those
    sentences (the engine makes a longer pause after a longer phrase), or None."""
    said = said_sentences(clips)
    texts = sorted({text for _, _, text in said})

    def spoken_levels(numbered):
        number, text = numbered
        wav, trace = speak(text, scratch / f'said-{number}')
        samples = resampled(wav)
        first, last = voice_span(trace)
        gain = 10 ** ((LOUDNESS_LUFS - loudness(samples[round(first * CLIP_RATE):round(last * CLIP_RATE)], CLIP_RATE))
                      / 20)
        return text, trace, k_weighted_array(samples) * gain, heard_pauses(samples, gain, labels_of(trace))

    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 1) as pool:
        spoken = {text: (trace, weighted, heard) for text, trace, weighted, heard in
                  pool.map(spoken_levels, enumerate(texts))}
    levelled, pauses = [], [[] for _ in clips]
    for kind, sentence, text in said:
        trace, weighted, heard = spoken[text]
        labels = labels_of(trace)
        levels = []
        for n, (first, last) in zip(sentence, spans_in(trace, [len(placed[n][0]) for n in sentence])):
            if labels[last + 1][2] == PAUSE:
                pauses[n].append(heard[last + 1])
            levels.append(span_level(weighted, round(labels[first][0] * CLIP_RATE), round(labels[last][1] * CLIP_RATE)))
        levelled.append((kind, sentence, levels))
    return levelled, [(min(p) + max(p)) / 2 if p else None for p in pauses]


def fitted_gains(levelled, cuts):
    """A gain for each clip (by index), fitted as the figures above TIME_SENTENCE say; 1 for a
    clip no sentence plays. A sentence as played is modelled as the energy of each clip, at its
    gain, in each loudness block, the gates drawn again at each step of the fit."""
    import numpy
    from scipy import optimize

    weighted = [k_weighted_array(samples) for samples, _, _ in cuts]
    own = [span_level(w, 0, len(w)) for w in weighted]
    played = sorted({n for _, sentence, _ in levelled for n in sentence})
    column = {n: at for at, n in enumerate(played)}
    gap = round(PLAYER_GAP_SECONDS * CLIP_RATE)
    size = round(LOUDNESS_BLOCK_SECONDS * CLIP_RATE)
    # Each sentence as played: the energy of each clip (at unit gain) in each loudness block.
    sentences, level_rows = [], []
    for kind, sentence, levels in levelled:
        weight = SENTENCE_WEIGHTS[kind]
        total = sum(len(weighted[n]) for n in sentence) + gap * (len(sentence) - 1)
        block = min(size, total)
        starts = numpy.arange(0, total - block + 1, max(1, block // 4))
        energies, at = [], 0
        for n in sentence:
            squares = numpy.zeros(total + 1)
            squares[at + 1:at + 1 + len(weighted[n])] = weighted[n] ** 2
            energy = numpy.cumsum(squares)
            energies.append((energy[starts + block] - energy[starts]) / block)
            at += len(weighted[n]) + gap
        sentences.append((math.sqrt(weight * SENTENCE_LOUDNESS_WEIGHTS[kind]), [column[n] for n in sentence],
                          numpy.array(energies).T))
        level_rows += [(math.sqrt(weight), column[n], there - own[n]) for n, there in zip(sentence, levels)
                       if there is not None and own[n] is not None]
    level_weights = numpy.array([w for w, _, _ in level_rows])
    level_columns = numpy.array([c for _, c, _ in level_rows])
    level_misses = numpy.array([m for _, _, m in level_rows])
    audible = 10 ** ((-70 + 0.691) / 10)

    def residuals(gains_db):
        loud, shares = [], []
        for weight, columns, energies in sentences:
            parts = energies * 10 ** (gains_db[columns] / 10)
            powers = parts.sum(axis=1)
            kept = powers > audible
            kept &= powers > powers[kept].mean() / 10
            lufs = -0.691 + 10 * math.log10(powers[kept].mean())
            loud.append(weight * (lufs - LOUDNESS_LUFS))
            shares.append(weight * parts[kept].sum(axis=0) / powers[kept].sum())
        return numpy.concatenate([loud, level_weights * (gains_db[level_columns] - level_misses)]), shares

    def jacobian(gains_db):
        _, shares = residuals(gains_db)
        rows = numpy.zeros((len(sentences) + len(level_rows), len(played)))
        for row, ((_, columns, _), share) in enumerate(zip(sentences, shares)):
            numpy.add.at(rows[row], columns, share)
        rows[len(sentences) + numpy.arange(len(level_rows)), level_columns] = level_weights
        return rows

    start = numpy.array([statistics.median(m for _, c, m in level_rows if c == column[n]) for n in played])
    fit = optimize.least_squares(lambda g: residuals(g)[0], start, jac=jacobian, method='lm')
    if not fit.success:
        raise RuntimeError(f'the clips\' gains could not be fitted: {fit.message}')
    gains = [1.0] * len(cuts)
    for n, gain_db in zip(played, fit.x):
        gains[n] = 10 ** (gain_db / 20)
    return gains


def recording_tag(versions):
    """What shapes a clip besides its words; the first line of every clip's comment."""
    return (f'Open JTalk, {CREDIT} ({versions}); {CLIP_RATE} Hz by sox {" ".join(RESAMPLER)}; '
            f'cut from its sentence at the labels, voice above {VOICE_FLOOR_DBFS:g} dBFS '
            f'+{LEAD_SECONDS:g}/+{TAIL_SECONDS:g} s, {FADE_SECONDS:g} s fades, pauses less {PLAYER_GAP_SECONDS:g} s; '
            f'each sentence {LOUDNESS_LUFS:g} LUFS in {LOUDNESS_BLOCK_SECONDS:g} s blocks; '
            f'the gains fitted to the levels of the clips\' words in the sentences they are played in '
            f'({LEVEL_FRAME_SECONDS:g} s frames within {LOUDER_FRAMES_DB:g} dB of the loudest) and to each '
            f'sentence at {LOUDNESS_LUFS:g} LUFS as played (weights of level/loudness: '
            f'{", ".join(f"{kind} {SENTENCE_WEIGHTS[kind]:g}/{SENTENCE_LOUDNESS_WEIGHTS[kind]:g}" for kind in SENTENCE_WEIGHTS)}), and the silence after a phrase halfway between the shortest and longest of theirs')


def clip_comment(tag, clip, analysis, cut, gain_db):
    return '\n'.join([tag, f'words: {clip.words}', f'reading: {clip.reading}', f'sentence: {clip.sentence()}',
                      f'cut: {cut[0]:.4f}-{cut[1]:.4f} s, {gain_db:+.2f} dB', 'analysis:', *analysis])


def comment_fields(comment):
    """A clip comment's words, reading and analysis lines."""
    lines = comment.split('\n')
    if 'analysis:' not in lines:
        raise ValueError(f'not a clip comment: {comment!r}')
    heading = lines.index('analysis:')
    fields = dict(line.split(': ', 1) for line in lines[1:heading] if ': ' in line)
    if not {'words', 'reading'} <= set(fields):
        raise ValueError(f'not a clip comment: {comment!r}')
    return fields['words'], fields['reading'], lines[heading + 1:]


def riff_chunks(data):
    """(id, payload) of each chunk inside a RIFF WAVE file."""
    if data[:4] != b'RIFF' or data[8:12] != b'WAVE':
        return
    at = 12
    while at + 8 <= len(data):
        chunk_id, size = struct.unpack_from('<4sI', data, at)
        yield chunk_id, data[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)


def recorded_comment(path):
    try:
        data = path.read_bytes()
    except OSError:
        return None
    for chunk_id, payload in riff_chunks(data):
        if chunk_id == b'LIST' and payload[:4] == b'INFO':
            for sub_id, sub in riff_chunks(b'RIFF\0\0\0\0WAVE' + payload[4:]):
                if sub_id == b'ICMT':
                    return sub.rstrip(b'\0').decode('utf-8', 'replace')
    return None


def info_chunk(comment):
    text = comment.encode('utf-8') + b'\0'
    if len(text) & 1:
        text += b'\0'
    body = b'INFO' + b'ICMT' + struct.pack('<I', len(text)) + text
    return b'LIST' + struct.pack('<I', len(body)) + body


def write_clip(target, samples, name, comment):
    """Writes the samples in 16 bits into target through a temporary file, so no half-made
    clip is left."""
    peak_db = 20 * math.log10(max(abs(s) for s in samples))
    if peak_db > PEAK_CEILING_DB:
        raise RuntimeError(f'{name} would peak at {peak_db:.1f} dBFS at {LOUDNESS_LUFS} LUFS, '
                           f'above {PEAK_CEILING_DB} dBFS: lower LOUDNESS_LUFS')
    partial = target.with_name(target.name + '.part')
    with wave.open(str(partial), 'wb') as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(CLIP_RATE)
        out.writeframes(array.array('h', (round(s * 32768) for s in samples)).tobytes())
    # The comment goes after the data chunk, where players that stop at the data never look.
    data = partial.read_bytes() + info_chunk(comment)
    data = data[:4] + struct.pack('<I', len(data) - 8) + data[8:]
    partial.write_bytes(data)
    os.replace(partial, target)


def spoken_all(clips, scratch):
    """Each clip's sentence (its WAV and trace), each sentence spoken once, side by side."""
    texts = sorted({clip.sentence() for clip in clips})

    def one(numbered):
        number, text = numbered
        return speak(text, scratch / str(number))

    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 1) as pool:
        said = dict(zip(texts, pool.map(one, enumerate(texts))))
    return [said[clip.sentence()] for clip in clips]


def placed_all(clips, spoken):
    """Each clip's analysis and first and last label in its sentence; stops, naming the clip,
    where its words cannot be found there."""
    placed, faults = [], []
    for clip, (_, trace) in zip(clips, spoken):
        try:
            placed.append(place_in(clip, trace))
        except ValueError as fault:
            placed.append(([], 0, 0))
            faults.append(f'  {clip.name}: {fault}')
    if faults:
        sys.exit('The clips cannot be cut from their sentences:\n' + '\n'.join(faults))
    return placed


def print_analysis(clips):
    with tempfile.TemporaryDirectory() as scratch:
        spoken = spoken_all(clips, Path(scratch))
        for clip, (analysis, _, _) in zip(clips, placed_all(clips, spoken)):
            words = ' '.join(f'{line.split(",")[0]}/{line.split(",")[PRONUNCIATION_FIELD]}' for line in analysis)
            mark = '' if pronunciation(analysis) == clip.reading else f'  (not {clip.reading})'
            print(f'{clip.name}\t{clip.sentence()}\t{words}{mark}')


def main():
    if len(sys.argv) == 3 and sys.argv[1] == '--analysis':
        tool_versions()
        print_analysis(read_table(sys.argv[2]))
        return
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    clips = read_table(sys.argv[1])
    tag = recording_tag(tool_versions())
    out_dir = Path(sys.argv[2])
    with tempfile.TemporaryDirectory() as scratch:
        spoken = spoken_all(clips, Path(scratch))
        placed = placed_all(clips, spoken)
        faults = misread(clips, [analysis for analysis, _, _ in placed])
        if faults:
            sys.exit("Open JTalk's text analysis does not give the table's reading of these clips "
                     "(change their words, and say why):\n" + '\n'.join(faults))
        out_dir.mkdir(parents=True, exist_ok=True)
        wanted = {clip.name for clip in clips}
        for old in out_dir.glob('*.wav'):
            if old.name not in wanted:
                old.unlink()
        sentences = {}

        def sentence_of(number):
            text = clips[number].sentence()
            if text not in sentences:
                sentences[text] = Sentence(*spoken[number])
            return sentences[text]

        levelled, pauses = spoken_whole(clips, placed, Path(scratch))
        cuts = [sentence_of(number).cut(first, last, pause)
                for number, ((_, first, last), pause) in enumerate(zip(placed, pauses))]
        gains = fitted_gains(levelled, cuts)
        due = []
        for clip, (analysis, _, _), (samples, begin, end), gain in zip(clips, placed, cuts, gains):
            comment = clip_comment(tag, clip, analysis, (begin, end), 20 * math.log10(gain))
            if recorded_comment(out_dir / clip.name) != comment:
                due.append((clip, [s * gain for s in samples], comment))
        for clip, samples, comment in due:
            write_clip(out_dir / clip.name, samples, clip.name, comment)
    print(f'voice clips: {len(due)} recorded, {len(clips) - len(due)} unchanged, in {out_dir}')


if __name__ == '__main__':
    main()
