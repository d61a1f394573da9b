#!/usr/bin/env python3
"""What the real clock says, heard and drawn beside Open JTalk speaking the same words as one
utterance: the greeting at 7:01 on 1 January 2027 (New Year's Day) and the click sentence
that follows it, each as a pitch track and a spectrogram.

    bash scripts/lane.sh voice-heard /usr/bin/python3 bench/voice_heard.py [PICTURE]

Run after the test command, which builds the clock and the tests' Wine prefix. The clock runs
in a lane of its own, its sound going to a device that takes it at the clips' speed; the
picture (by default build/voice-heard.png) has a row for each sentence, the played sound on the
left and the utterance on the right. It also prints, for each sentence, the length of the voice
and its pitch at the quartiles. Needs what bench/voice_sentences.py needs, and matplotlib.
"""
import datetime
import shutil
import sys
import tempfile
from pathlib import Path

import numpy
from scipy import signal

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / 'bench'))
sys.path.insert(0, str(ROOT / 'tests' / 'e2e'))
import voice_sentences as measures  # noqa: E402
from clockrig.facts import BUILD, RUN_DIR  # noqa: E402
from clockrig.probe import close_probe, open_probe, probe  # noqa: E402
from clockrig.process import Clock, kill_own_clocks  # noqa: E402
from clockrig.scale import BUTTON_POINT  # noqa: E402
from clockrig.screen import click, park_pointer  # noqa: E402
from clockrig.sound import (LocalClock, audio_home, greeting_clips, sample_bytes, sentence_size, time_clips,  # noqa: E402
                            wait_for_sound)

DAY = datetime.date(2027, 1, 1)
# Played sound comes to the device at the clips' speed; a sentence is over once nothing more
# has come for this long.
QUIET_SECONDS = 1.5


def heard(capture, size):
    """The captured bytes once at least size have come and then nothing for QUIET_SECONDS."""
    sound = wait_for_sound(capture, size, timeout=60, quiet=QUIET_SECONDS)
    if len(sound) < size:
        raise SystemExit(f'the clock played {len(sound)} bytes where {size} were awaited')
    return sound


def said_by_the_clock(scratch):
    """The greeting's samples, the click sentence's, and the clips of each."""
    open_probe()
    try:
        kill_own_clocks()
        probe('reg-clear')
        park_pointer()
        capture = scratch / 'played.raw'
        home = audio_home(capture, 'real')
        try:
            local = LocalClock(hour=7, minute=1, date=DAY)
            greeting = greeting_clips(local.now())
            clock = Clock(tz=local.tz, home=home).start()
            first = heard(capture, sentence_size(RUN_DIR, greeting))
            origin = clock.client_origin()
            said = time_clips(local.now())
            click(origin[0] + BUTTON_POINT[0], origin[1] + BUTTON_POINT[1])
            both = heard(capture, len(first) + 1)
            clock.close()
        finally:
            shutil.rmtree(home, True)
    finally:
        close_probe()
    width, _ = sample_bytes(RUN_DIR / 'sound' / '72_です.wav')
    if width != 2:
        raise SystemExit(f'the clips are {8 * width}-bit; this reads 16-bit sound')
    pcm = [numpy.frombuffer(part, dtype='<i2') / 32768.0 for part in (first, both[len(first):])]
    return list(zip(pcm, [greeting, said]))


def voiced(samples):
    """The voice from its first audible sample to its last."""
    loud = numpy.nonzero(numpy.abs(samples) >= measures.AUDIBLE)[0]
    return samples[loud[0]:loud[-1] + 1]


def main():
    import matplotlib
    matplotlib.use('Agg')
    from matplotlib import pyplot

    picture = Path(sys.argv[1]) if len(sys.argv) > 1 else BUILD / 'voice-heard.png'
    table = measures.clip_table()
    index = {clip.name[:-4]: number for number, (clip, _, _) in enumerate(table)}
    words = [clip.words for clip, _, _ in table]
    places = len(measures.recorder.GREETING_SENTENCE)
    with tempfile.TemporaryDirectory(prefix='velquin-heard-') as folder:
        scratch = Path(folder)
        rows = []
        for played, names in said_by_the_clock(scratch):
            indexes = [index[name.removesuffix('.wav')] for name in names]
            greeting = len(indexes) > 3
            if greeting:  # with no greeting word at the hour that has none
                text = measures.recorder.greeting_text(words, [None] * (places - len(indexes)) + indexes)
            else:
                text = ''.join(words[n] for n in indexes)
            spoken = measures.utterance(table, indexes, text, scratch / 'spoken')
            kind = 'greeting, 7:01 on 1 January 2027' if greeting else 'the click that follows'
            rows.append((kind, text, voiced(played), voiced(spoken.samples)))
    figure, axes = pyplot.subplots(2 * len(rows), 2, figsize=(16, 5 * len(rows)), squeeze=False)
    for row, (kind, text, played, spoken) in enumerate(rows):
        print(f'{kind}: {text}')
        for column, (name, samples) in enumerate([('played by the clock', played), ('one utterance', spoken)]):
            track = measures.f0_track(samples)
            times = (numpy.arange(len(track)) * measures.HOP + measures.WINDOW / 2) / measures.RATE
            pitch = track[track > 0]
            print(f'  {name:20s} {len(samples) / measures.RATE:.3f} s, pitch quartiles '
                  + ' '.join(f'{q:.0f}' for q in numpy.percentile(pitch, [25, 50, 75])) + ' Hz')
            top, bottom = axes[2 * row][column], axes[2 * row + 1][column]
            top.plot(times[track > 0], pitch, '.', markersize=3)
            top.set_ylim(50, 250)
            top.set_xlim(0, max(len(played), len(spoken)) / measures.RATE)
            top.set_ylabel('F0 (Hz)')
            top.set_title(f'{kind}, {name}')
            frequencies, at, power = signal.spectrogram(samples, measures.RATE, nperseg=512, noverlap=384)
            bottom.pcolormesh(at, frequencies, 10 * numpy.log10(power + 1e-12), shading='auto', vmin=-120, vmax=-40)
            bottom.set_ylim(0, 6000)
            bottom.set_xlim(0, max(len(played), len(spoken)) / measures.RATE)
            bottom.set_ylabel('Hz')
            bottom.set_xlabel('s')
    figure.tight_layout()
    figure.savefig(picture, dpi=80)
    print(f'pictures in {picture}')


if __name__ == '__main__':
    main()
