#!/usr/bin/env python3
"""Which sentence a clip is best cut from. One clip is played in many sentences, and the words
are not said alike in all of them; so for each clip of the greeting and for です, this cuts the
clip from some of the sentences the clock says it in, as the recorder cuts it, and keeps the
one with which the most sentences meet the goals of bench/voice_sentences.py, the other clips as
kept. It prints the figures before and after and the lines of tools/voice_readings.tsv that
change.

    /usr/bin/python3 bench/voice_carriers.py [YEAR]

A sentence's figures are worked out from each clip's own (its length, where its voice starts
and ends, its median pitch and its level, each measured with the player's silence around it)
against the utterance's, so that trying a clip needs no sentence built; each clip tried gets
the gain that fits its words' levels best, as the recorder's fit would come near. A clip that
ends a phrase keeps the pause of its kept recording, which the recorder sets from all its
sentences. A cut whose voice the tracker hears in fewer than FEWEST_VOICED_FRAMES frames is not
taken for a voiced clip: it would leave the clip out of the pitch measure instead of fitting it.
Needs what bench/voice_sentences.py needs; takes a few minutes.
"""
import calendar
import concurrent.futures
import copy
import datetime
import math
import os
import random
import sys
import tempfile
from pathlib import Path

import numpy

sys.path.insert(0, str(Path(__file__).resolve().parent))
import voice_sentences as measures  # noqa: E402

recorder = measures.recorder
RATE = measures.RATE
GAP = round(measures.PLAYER_GAP_SECONDS * RATE)
WORDS_MARK = recorder.WORDS_MARK
# The clips tried: each of the greeting's, and です.
GREETING_WORDS, MONTHS, DAYS = range(0, 4), range(25, 37), range(37, 68)
WEEKDAYS, KINDS = range(18, 25), range(68, 71)
TRIED = [*GREETING_WORDS, *MONTHS, *DAYS, *WEEKDAYS, *KINDS, measures.CASUAL_ENDING, measures.CLOSING,
         measures.POLITE_ENDING]
# How many sentences each clip is tried in (besides its own), drawn with a fixed seed.
GREETINGS_TRIED = 24
SEED = 34
FEWEST_VOICED_FRAMES = 5
ROUNDS = 2
# The weight of a sentence in a clip's gain, as the recorder's fit weighs it.
GAIN_WEIGHTS = {'click': recorder.SENTENCE_WEIGHTS['time'], 'hourly': recorder.SENTENCE_WEIGHTS['hour'],
                'greeting': recorder.SENTENCE_WEIGHTS['greeting']}


def figures_of(pcm):
    """A clip's own figures, with the player's silence on both sides."""
    pcm = numpy.asarray(pcm, dtype=float)
    loud = numpy.nonzero(numpy.abs(pcm) >= measures.AUDIBLE)[0]
    padded = numpy.concatenate([numpy.zeros(GAP), pcm, numpy.zeros(GAP)])
    track = measures.f0_track(padded)
    centres = numpy.arange(len(track)) * measures.HOP + measures.WINDOW // 2
    voiced = int(((centres >= GAP) & (centres < GAP + len(pcm)) & (track > 0)).sum())
    return {'n': len(pcm), 'first': int(loud[0]), 'last': int(loud[-1]), 'voiced': voiced,
            'f0': measures.median_f0(track, GAP, GAP + len(pcm)),
            'level': measures.level(measures.k_weighted(pcm), 0, len(pcm))}


def spoken(job):
    """The figures of one sentence spoken whole, or None when its words do not line up."""
    kind, indexes, text = job
    with tempfile.TemporaryDirectory(prefix='velquin-carriers-') as scratch:
        try:
            return kind, indexes, measures.utterance(_clips(), indexes, text, Path(scratch)).figures()
        except ValueError:
            return None


def cut(job):
    """The figures of a clip cut from a sentence, as the recorder cuts it, or None where its
    words are not whole words of that sentence."""
    index, carrier = job
    clip = copy.copy(_clips()[index][0])
    clip.carrier = carrier
    with tempfile.TemporaryDirectory(prefix='velquin-carriers-') as scratch:
        wav, trace = recorder.speak(clip.sentence(), Path(scratch))
        sentence = recorder.Sentence(wav, trace)
    try:
        _, first, last = recorder.place_in(clip, trace)
    except ValueError:
        return index, carrier, None
    return index, carrier, figures_of(sentence.cut(first, last)[0])


_table = None


def _clips():
    global _table
    if _table is None:
        _table = measures.clip_table()
    return _table


def carriers(index, words, rnd):
    """The sentences a clip is tried in: its own, and others of the kind it is played in."""
    own = _clips()[index][0].carrier
    if index == measures.POLITE_ENDING:
        hours = [words[measures.HOUR + h] for h in range(24)]
        minutes = [words[measures.MINUTE + m] for m in range(60)]
        return sorted({own, *(h + '{}' for h in hours), *(h + m + '{}' for h in hours[::2] for m in minutes[::3])})
    places = [GREETING_WORDS, MONTHS, DAYS, WEEKDAYS, KINDS, [measures.CASUAL_ENDING], [measures.CLOSING]]
    with_hole = [WORDS_MARK if n == index else said for n, said in enumerate(words)]
    tried = {own}
    while len(tried) < GREETINGS_TRIED + 1:
        picked = [rnd.choice([None, *GREETING_WORDS])] + [rnd.choice(place) for place in places[1:]]
        picked = [index if index in place else n for n, place in zip(picked, places)]
        if not said_by_the_clock(*picked[1:5]):
            continue
        tried.add(recorder.greeting_text(with_hole, picked))
    return sorted(tried)


def said_by_the_clock(month, day, weekday, kind):
    """Whether a greeting could be said: a day of its month, and 平日 on no Saturday or Sunday."""
    last = calendar.monthrange(2024, month - MONTHS[0] + 1)[1]  # a leap year, for 29 February
    weekend = weekday in (WEEKDAYS[0], WEEKDAYS[6])
    return day - DAYS[0] + 1 <= last and not (weekend and kind == KINDS[0])


def sentence_figures(kind, indexes, theirs, own, gains):
    """What bench/voice_sentences.py would measure of the sentence built from these clips."""
    clips = [own[n] for n in indexes]
    length = (sum(c['n'] for c in clips) + GAP * (len(clips) - 1) - clips[0]['first']
              - (clips[-1]['n'] - 1 - clips[-1]['last']))
    joins = [((a['n'] - 1 - a['last']) + GAP + b['first']) / RATE for a, b in zip(clips, clips[1:])]
    pitch = [12 * math.log2(c['f0'] / t) for c, t in zip(clips, theirs['pitches']) if c['f0'] and t]
    levels = [c['level'] + gains.get(n, 0.0) for n, c in zip(indexes, clips)]
    misses = [a - b for a, b in zip(levels, theirs['levels'])]
    return {'length': length / RATE / theirs['length'],
            'join': max((abs(a - b) for a, b in zip(joins, theirs['joins'])), default=0.0),
            'pitch': math.sqrt(sum(p * p for p in pitch) / len(pitch)) if pitch else 0.0,
            'level': math.sqrt(sum(m * m for m in misses) / len(misses)),
            'last_step': (levels[-1] - levels[-2]) - (theirs['levels'][-1] - theirs['levels'][-2])}


def met(sentences, own, gains):
    return sum(all(measures.meets(kind, sentence_figures(kind, indexes, theirs, own, gains)).values())
               for kind, indexes, theirs in sentences)


def fitted_gain(index, sentences, own):
    """The gain (dB) that brings the clip's level nearest its words' over its sentences."""
    misses = [(GAIN_WEIGHTS[kind], there - own[n]['level']) for kind, indexes, theirs in sentences
              for n, there in zip(indexes, theirs['levels']) if n == index]
    return sum(w * m for w, m in misses) / sum(w for w, _ in misses)


def main():
    year = int(sys.argv[1]) if len(sys.argv) > 1 else datetime.date.today().year
    table = _clips()
    words = [clip.words for clip, _, _ in table]
    jobs = measures.sentences(year)
    rnd = random.Random(SEED)
    tries = [(index, carrier) for index in TRIED for carrier in carriers(index, words, rnd)]
    with concurrent.futures.ProcessPoolExecutor(max_workers=os.cpu_count() or 1) as pool:
        sentences = [s for s in pool.map(spoken, jobs, chunksize=8) if s]
        cuts = list(pool.map(cut, tries, chunksize=8))
    own = {n: figures_of(pcm) for n, (_, pcm, _) in enumerate(table)}
    kept = dict(own)
    gains = {}
    of_clip = {index: [s for s in sentences if index in s[1]] for index in TRIED}
    print(f'{year}: sentences meeting every goal with the kept clips: {met(sentences, own, gains)} of {len(sentences)}')
    tried = {}
    for index, carrier, figures in cuts:
        if figures is None:
            continue
        if table[index][0].ends_phrase():  # the kept pause, which the recorder sets
            figures = dict(figures, n=figures['last'] + 1 + kept[index]['n'] - 1 - kept[index]['last'])
        if kept[index]['voiced'] >= FEWEST_VOICED_FRAMES > figures['voiced']:
            continue
        tried.setdefault(index, []).append((carrier, figures))
    chosen = {index: table[index][0].carrier for index in TRIED}
    for _ in range(ROUNDS):
        for index in TRIED:
            best = None
            for carrier, figures in tried.get(index, []):
                trial = {**own, index: figures}
                gain = fitted_gain(index, of_clip[index], trial)
                score = (met(of_clip[index], trial, {**gains, index: gain}), carrier == table[index][0].carrier)
                if best is None or score > best[0]:
                    best = (score, carrier, figures, gain)
            if best:
                _, chosen[index], own[index], gains[index] = best
    print(f'with the carriers below: {met(sentences, own, gains)} of {len(sentences)}')
    for index in TRIED:
        if chosen[index] != table[index][0].carrier:
            clip = table[index][0]
            print(f'{index}\t{recorder.FOLDER_PREFIX}{clip.name}\t{clip.words}\t{clip.reading}\t{chosen[index]}')


if __name__ == '__main__':
    main()
