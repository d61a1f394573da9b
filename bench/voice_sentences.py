#!/usr/bin/env python3
"""How the clock's sentences, played clip after clip, compare with Open JTalk speaking each
one as a single utterance with the same voice.

    python3 bench/voice_sentences.py [YEAR]

Every sentence the clock can say: the 1,440 click sentences, the 24 hourly ones, and the
greetings of every day of YEAR (this year by default) at one time in each greeting band (3:30,
6:30, 9:30, 14:30 and 20:30). Each is built from the kept clips as the clock plays them, one
after another with PLAYER_GAP_SECONDS of silence between (what Wine's player leaves), and set
beside the utterance of the same words, with the breaks a reader makes in a greeting (as the
recorder writes them: 。 after the greeting word and だよ, 、 after the day), brought to the
clips' loudness. Each clip is
compared with its span in the utterance, from the engine's label times:

- the length of the voice, from its first audible sample to its last;
- the silence at each join;
- each clip's median F0 (a YIN tracker) and its level (K-weighted power of its louder frames);
- the level step into the last clip (です in the time sentences);
- and the loudness of each sentence as played.

It prints, for each kind of sentence, the share of sentences that meets each goal and the worst
sentence for each figure; then the tracker's noise floor: each utterance against itself shifted
by 2.5 ms. Needs what recording the clips needs (open_jtalk, the dictionary and the voice; see
tools/make_voice_clips.py) and numpy and scipy.
"""
import concurrent.futures
import datetime
import importlib.util
import math
import os
import statistics
import sys
import tempfile
import wave
from pathlib import Path

import numpy
from scipy import signal

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / 'tools'))
import make_voice_clips as recorder  # noqa: E402

_spec = importlib.util.spec_from_file_location('kind_of_day', ROOT / 'tests' / 'e2e' / 'clockrig' / 'kind_of_day.py')
kind_of_day = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(kind_of_day)

READINGS = ROOT / 'tools' / 'voice_readings.tsv'
CLIPS = ROOT / 'resources' / 'sound'
RATE = recorder.CLIP_RATE
PLAYER_GAP_SECONDS = 0.022
SHIFT_SECONDS = 0.0025
AUDIBLE = 10 ** (recorder.VOICE_FLOOR_DBFS / 20)

# Clip indexes of the sentences, as the clock picks them.
HOUR, MINUTE, POLITE_ENDING, CASUAL_ENDING, CLOSING = 73, 97, 71, 72, 9
MONTH, DAY, WEEKDAY = 25, 37, 18
KIND = {kind_of_day.WORKING_DAY: 68, kind_of_day.DAY_OFF: 69, kind_of_day.NATIONAL_HOLIDAY: 70}
BANDS = [(3, 3), (6, None), (9, 0), (14, 1), (20, 2)]  # a time in each band and its greeting clip

# Goals, for every sentence.
LENGTH_GOAL = {'greeting': (0.93, 1.08), 'click': (0, 1.12), 'hourly': (0, 1.12)}
JOIN_GOAL_SECONDS = 0.08
PITCH_GOAL_ST = {'greeting': 1.2, 'click': 1.5, 'hourly': 1.5}
LEVEL_GOAL_LU = 1.5
LAST_STEP_GOAL_LU = 3.0
SENTENCE_LOUDNESS_GOAL_LU = 1.0  # over all the sentences

# The tracker: YIN over 20 ms, every 10 ms, 60 to 400 Hz, voiced where the normalised
# difference dips below YIN_THRESHOLD and the frame is above the voice floor.
HOP, WINDOW = round(0.010 * RATE), round(0.020 * RATE)
SHORTEST_LAG, LONGEST_LAG = RATE // 400, RATE // 60
YIN_THRESHOLD = 0.2
LEVEL_FRAME = round(0.010 * RATE)
LOUDER_FRAMES_DB = 20


def clip_table():
    table = recorder.read_table(READINGS)
    clips = []
    for clip in table:
        path = CLIPS / clip.name
        with wave.open(str(path), 'rb') as sound:
            pcm = numpy.frombuffer(sound.readframes(sound.getnframes()), dtype='<i2') / 32768.0
        _, _, analysis = recorder.comment_fields(recorder.recorded_comment(path))
        clips.append((clip, pcm, len(analysis)))
    return clips


def sentences(year):
    """(kind, clip indexes, the words as one utterance says them) of every sentence."""
    table = recorder.read_table(READINGS)
    words = [clip.words for clip in table]
    said = [('click', [HOUR + h, MINUTE + m, POLITE_ENDING]) for h in range(24) for m in range(60)]
    said += [('hourly', [HOUR + h, POLITE_ENDING]) for h in range(24)]
    out = [(kind, clips, ''.join(words[n] for n in clips)) for kind, clips in said]
    day = datetime.date(year, 1, 1)
    while day.year == year:
        weekday = (day.weekday() + 1) % 7
        body = [MONTH + day.month - 1, DAY + day.day - 1, WEEKDAY + weekday, KIND[kind_of_day.kind_of_day(day)],
                CASUAL_ENDING, CLOSING]
        for _, greeting in BANDS:
            places = [greeting, *body]
            out.append(('greeting', [n for n in places if n is not None], recorder.greeting_text(words, places)))
        day += datetime.timedelta(days=1)
    return out


def k_weighted(x):
    for b, a in recorder.k_weighting_filters(RATE):
        x = signal.lfilter(b, a, x)
    return x


def loudness(x):
    weighted = k_weighted(x)
    size, hop = round(recorder.LOUDNESS_BLOCK_SECONDS * RATE), round(recorder.LOUDNESS_BLOCK_SECONDS * RATE) // 4
    size = min(size, len(weighted))
    energy = numpy.concatenate([[0.0], numpy.cumsum(weighted * weighted)])
    starts = numpy.arange(0, len(weighted) - size + 1, max(1, hop))
    powers = (energy[starts + size] - energy[starts]) / size
    audible = powers[powers > 10 ** ((-70 + 0.691) / 10)]
    return -0.691 + 10 * math.log10(audible[audible > audible.mean() / 10].mean())


def f0_track(x):
    """F0 in Hz every HOP samples (frame n centred at n * HOP + WINDOW / 2), 0 where unvoiced."""
    length = WINDOW + LONGEST_LAG
    padded = numpy.concatenate([x, numpy.zeros(length)])
    count = max(1, (len(x) - WINDOW) // HOP + 1)
    frames = numpy.lib.stride_tricks.sliding_window_view(padded, length)[::HOP][:count]
    size = 1 << (2 * length - 1).bit_length()
    head = frames[:, :WINDOW]
    cross = numpy.fft.irfft(numpy.conj(numpy.fft.rfft(head, size)) * numpy.fft.rfft(frames, size), size)
    cross = cross[:, :LONGEST_LAG + 1]
    squares = numpy.concatenate([numpy.zeros((count, 1)), numpy.cumsum(frames * frames, axis=1)], axis=1)
    lags = numpy.arange(LONGEST_LAG + 1)
    shifted = squares[:, lags + WINDOW] - squares[:, lags]
    difference = numpy.maximum(squares[:, [WINDOW]] + shifted - 2 * cross, 0)
    running = numpy.cumsum(difference[:, 1:], axis=1)
    normalised = numpy.ones_like(difference)
    normalised[:, 1:] = difference[:, 1:] * lags[1:] / numpy.maximum(running, 1e-12)
    search = normalised[:, SHORTEST_LAG:LONGEST_LAG]
    below = search < YIN_THRESHOLD
    first = numpy.where(below.any(axis=1), below.argmax(axis=1), -1)
    f0 = numpy.zeros(count)
    rows = numpy.nonzero(first >= 0)[0]
    lag = first[rows]
    for _ in range(LONGEST_LAG):  # on to the bottom of the dip
        step = (lag + 1 < search.shape[1]) & (search[rows, numpy.minimum(lag + 1, search.shape[1] - 1)]
                                              < search[rows, lag])
        if not step.any():
            break
        lag = lag + step
    at = lag + SHORTEST_LAG
    left, mid, right = (normalised[rows, numpy.clip(at + d, 1, LONGEST_LAG)] for d in (-1, 0, 1))
    bend = left - 2 * mid + right
    offset = numpy.where(numpy.abs(bend) > 1e-12, 0.5 * (left - right) / numpy.where(bend == 0, 1, bend), 0)
    f0[rows] = RATE / (at + numpy.clip(offset, -1, 1))
    level = numpy.sqrt((head * head).mean(axis=1))
    f0[level < AUDIBLE] = 0
    return f0


def median_f0(track, begin, end):
    """The median F0 of the voiced frames centred within samples begin to end, or None."""
    centres = numpy.arange(len(track)) * HOP + WINDOW // 2
    voiced = track[(centres >= begin) & (centres < end) & (track > 0)]
    return float(numpy.median(voiced)) if len(voiced) >= 3 else None


def level(weighted, begin, end):
    """The mean K-weighted power, in LU below full scale, of the span's frames within
    LOUDER_FRAMES_DB of its loudest."""
    part = weighted[begin:end]
    frames = len(part) // LEVEL_FRAME
    if frames == 0:
        return -math.inf
    powers = (part[:frames * LEVEL_FRAME] ** 2).reshape(frames, LEVEL_FRAME).mean(axis=1)
    kept = powers[powers >= powers.max() / 10 ** (LOUDER_FRAMES_DB / 10)]
    return -0.691 + 10 * math.log10(max(kept.mean(), 1e-20))


def silence_at(x, at):
    """Seconds of silence around sample `at`: from the last audible sample before it to the
    first after it."""
    loud = numpy.nonzero(numpy.abs(x) >= AUDIBLE)[0]
    after = numpy.searchsorted(loud, at)
    if after == 0 or after == len(loud):
        return 0.0
    return max(0, loud[after] - loud[after - 1] - 1) / RATE


def voice_length(x):
    loud = numpy.nonzero(numpy.abs(x) >= AUDIBLE)[0]
    return (loud[-1] - loud[0] + 1) / RATE


class Spoken:
    """A sound with the sample spans of its clips, and the joins between them."""

    def __init__(self, samples, spans, joins):
        self.samples, self.spans, self.joins = samples, spans, joins
        self.track = f0_track(samples)
        self.weighted = k_weighted(samples)

    def figures(self):
        pitches = [median_f0(self.track, b, e) for b, e in self.spans]
        levels = [level(self.weighted, b, e) for b, e in self.spans]
        return {'length': voice_length(self.samples), 'joins': [silence_at(self.samples, j) for j in self.joins],
                'pitches': pitches, 'levels': levels}

    def shifted(self, seconds):
        lead = round(seconds * RATE)
        return Spoken(numpy.concatenate([numpy.zeros(lead), self.samples]),
                      [(b + lead, e + lead) for b, e in self.spans], [j + lead for j in self.joins])


def played(clips, indexes):
    gap = numpy.zeros(round(PLAYER_GAP_SECONDS * RATE))
    parts, spans, joins, at = [], [], [], 0
    for number, index in enumerate(indexes):
        pcm = clips[index][1]
        if number:
            parts.append(gap)
            joins.append(at + len(gap) // 2)
            at += len(gap)
        parts.append(pcm)
        spans.append((at, at + len(pcm)))
        at += len(pcm)
    return Spoken(numpy.concatenate(parts), spans, joins)


def utterance(clips, indexes, text, scratch):
    """Open JTalk's speech of the whole sentence, at the clips' rate and loudness, with each
    clip's span from the labels; a ValueError when its words do not line up with the clips'."""
    wav, trace = recorder.speak(text, scratch)
    samples = numpy.asarray(recorder.resampled(wav), dtype=float)
    analysis, labels = recorder.analysis_of(trace), recorder.labels_of(trace)
    sounds = [n for n, label in enumerate(labels) if label[2] not in (recorder.SILENCE, recorder.PAUSE)]
    first_sound, last_sound = labels[sounds[0]][0], labels[sounds[-1]][1]
    samples *= 10 ** ((recorder.LOUDNESS_LUFS - loudness(samples[round(first_sound * RATE):round(last_sound * RATE)]))
                      / 20)
    spans, joins, word, sound = [], [], 0, 0
    for index in indexes:
        clip, _, word_count = clips[index]
        while word < len(analysis) and recorder.fields_of(analysis[word])[1] == '記号':
            word += 1
        words = analysis[word:word + word_count]
        if recorder.pronunciation(words) != clip.reading:
            raise ValueError(f'{text}: {recorder.pronunciation(words)} where {clip.name} says {clip.reading}')
        count = sum(recorder.sound_count(line) for line in words)
        first, last = sounds[sound], sounds[sound + count - 1]
        spans.append((round(labels[first][0] * RATE), round(labels[last][1] * RATE)))
        if spans[:-1]:
            joins.append(spans[-1][0])
        word, sound = word + word_count, sound + count
    return Spoken(samples, spans, joins)


def compare(mine, theirs):
    """The figures of one sound against another's."""
    pitch = [12 * math.log2(a / b) for a, b in zip(mine['pitches'], theirs['pitches']) if a and b]
    level = [a - b for a, b in zip(mine['levels'], theirs['levels'])]

    def step(values):
        return values[-1] - values[-2] if values[-1] is not None and values[-2] is not None else None

    pitch_steps = step(mine['pitches']), step(theirs['pitches'])
    return {
        'length': mine['length'] / theirs['length'],
        'join': max((abs(a - b) for a, b in zip(mine['joins'], theirs['joins'])), default=0.0),
        'pitch': math.sqrt(statistics.mean(p * p for p in pitch)) if pitch else 0.0,
        'level': math.sqrt(statistics.mean(v * v for v in level)),
        'last_step': step(mine['levels']) - step(theirs['levels']),
        'last_pitch_step': (12 * math.log2(mine['pitches'][-1] / mine['pitches'][-2])
                            - 12 * math.log2(theirs['pitches'][-1] / theirs['pitches'][-2]))
        if None not in (*pitch_steps, mine['pitches'][-1], theirs['pitches'][-1]) else None,
    }


_clips = None


def measure(job):
    global _clips
    if _clips is None:
        _clips = clip_table()
    kind, indexes, text = job
    with tempfile.TemporaryDirectory(prefix='velquin-bench-') as scratch:
        try:
            spoken = utterance(_clips, indexes, text, Path(scratch))
        except ValueError as fault:
            return kind, text, None, None, str(fault)
    theirs = spoken.figures()
    sentence = played(_clips, indexes)
    figures = compare(sentence.figures(), theirs)
    figures['loudness'] = loudness(sentence.samples)
    return kind, text, figures, compare(spoken.shifted(SHIFT_SECONDS).figures(), theirs), None


def meets(kind, figures):
    low, high = LENGTH_GOAL[kind]
    goals = {
        'length': low <= figures['length'] <= high,
        'joins': figures['join'] <= JOIN_GOAL_SECONDS,
        'pitch': figures['pitch'] <= PITCH_GOAL_ST[kind],
        'level': figures['level'] <= LEVEL_GOAL_LU,
    }
    if kind != 'greeting':
        goals['step into です'] = abs(figures['last_step']) <= LAST_STEP_GOAL_LU
    return goals


def report(results):
    kinds = ['click', 'hourly', 'greeting']
    print('Sentences as the clock plays them against one utterance of each (Open JTalk, the same voice)')
    goal_text = {
        'length': lambda k: f'length {LENGTH_GOAL[k][0]:g}-{LENGTH_GOAL[k][1]:g}x' if LENGTH_GOAL[k][0]
        else f'length <= {LENGTH_GOAL[k][1]:g}x',
        'joins': lambda k: f'every join within {JOIN_GOAL_SECONDS * 1000:.0f} ms',
        'pitch': lambda k: f'clip pitch <= {PITCH_GOAL_ST[k]:g} st RMS',
        'level': lambda k: f'clip level <= {LEVEL_GOAL_LU:g} LU RMS',
        'step into です': lambda k: f'step into です within {LAST_STEP_GOAL_LU:g} LU',
    }
    worst_of = {'length': lambda f: abs(math.log(f['length'])), 'joins': lambda f: f['join'],
                'pitch': lambda f: f['pitch'], 'level': lambda f: f['level'],
                'step into です': lambda f: abs(f['last_step'])}
    shown = {'length': lambda f: f'{f["length"]:.3f}x', 'joins': lambda f: f'{f["join"] * 1000:.0f} ms',
             'pitch': lambda f: f'{f["pitch"]:.2f} st', 'level': lambda f: f'{f["level"]:.2f} LU',
             'step into です': lambda f: f'{f["last_step"]:+.2f} LU'}
    for kind in kinds:
        rows = [(text, figures) for k, text, figures, _, fault in results if k == kind and figures]
        faults = [fault for k, _, _, _, fault in results if k == kind and fault]
        print(f'\n{kind}: {len(rows)} sentences' + (f', {len(faults)} not compared (words misaligned)' if faults else ''))
        for fault in faults[:3]:
            print(f'  not compared: {fault}')
        for goal in meets(kind, rows[0][1]):
            share = sum(meets(kind, f)[goal] for _, f in rows) / len(rows)
            text, figures = max(rows, key=lambda row: worst_of[goal](row[1]))
            values = [worst_of[goal](f) for _, f in rows]
            print(f'  {goal_text[goal](kind):34s} met by {100 * share:5.1f}%   median {statistics.median(values):.3f}'
                  f'   worst {shown[goal](figures)}: {text}')
        steps = [f['last_pitch_step'] for _, f in rows if f['last_pitch_step'] is not None]
        if steps:
            print(f'  pitch step into the last clip against the utterance\'s: median {statistics.median(steps):+.2f} st, '
                  f'RMS {math.sqrt(statistics.mean(s * s for s in steps)):.2f} st ({len(steps)} with both voiced)')
    loud = [(f['loudness'], text) for _, text, f, _, _ in results if f]
    quietest, loudest = min(loud), max(loud)
    middle = statistics.median(value for value, _ in loud)
    within = sum(abs(value - middle) <= SENTENCE_LOUDNESS_GOAL_LU / 2 for value, _ in loud) / len(loud)
    print(f'\nLoudness of the sentences as played (each utterance is at {recorder.LOUDNESS_LUFS:g} LUFS): '
          f'{quietest[0]:.2f} ({quietest[1]}) to {loudest[0]:.2f} LUFS ({loudest[1]}), spread '
          f'{loudest[0] - quietest[0]:.2f} LU against a goal of {SENTENCE_LOUDNESS_GOAL_LU:g} LU; '
          f'{100 * within:.1f}% within {SENTENCE_LOUDNESS_GOAL_LU / 2:g} LU of the median {middle:.2f}')
    for kind in kinds:
        values = [f['loudness'] for k, _, f, _, _ in results if k == kind and f]
        print(f'  {kind:9s} {min(values):.2f} to {max(values):.2f} LUFS')
    print(f'\nNoise floor of the measures: each utterance against itself {SHIFT_SECONDS * 1000:g} ms later')
    for kind in kinds:
        floors = [floor for k, _, _, floor, _ in results if k == kind and floor]
        print(f'  {kind:9s} pitch RMS median {statistics.median(f["pitch"] for f in floors):.3f}, '
              f'max {max(f["pitch"] for f in floors):.3f} st; level RMS max {max(f["level"] for f in floors):.3f} LU; '
              f'joins max {max(f["join"] for f in floors) * 1000:.1f} ms; '
              f'length {min(f["length"] for f in floors):.4f}-{max(f["length"] for f in floors):.4f}x')


def main():
    year = int(sys.argv[1]) if len(sys.argv) > 1 else datetime.date.today().year
    jobs = sentences(year)
    with concurrent.futures.ProcessPoolExecutor(max_workers=os.cpu_count() or 1) as pool:
        results = list(pool.map(measure, jobs, chunksize=8))
    print(f'greetings of {year}, at ' + ', '.join(f'{h}:30' for h, _ in BANDS))
    report(results)


if __name__ == '__main__':
    main()
