#!/usr/bin/env python3
"""Records the clock's voice clips with espeak-ng from a table of kana readings.

    make_voice_clips.py READINGS.tsv OUT_DIR
    make_voice_clips.py --phonemes READINGS.tsv     (prints what espeak-ng makes of each reading)

READINGS.tsv has one line per clip: index, file name (UTF-8, "sound/..." as the clip table
names it) and the reading in hiragana or katakana (espeak-ng's Japanese voice reads kanji as
"Chinese letter"). Lines starting with # are comments. Every clip lands in OUT_DIR under its
file name proper.

A sentence is its clips played back to back, so each clip is cut to its voice, with only a
breath of silence at either end, and brought to one loudness. No reading may let espeak-ng
split a long vowel in two (ちょうど said as cho-u-do): the table writes such vowels with ー,
and the recording stops on any reading whose phonemes still split one.

Each WAV carries its reading and everything that shaped it (espeak-ng's version, the voice, the
cut and the loudness) in an INFO comment, so only clips whose comment would differ are
recorded again; WAV files in OUT_DIR that the table does not name are removed, so the folder
always holds exactly the table's clips. A change to how the samples are processed that keeps
these figures needs the folder deleted.
"""
import array
import concurrent.futures
import itertools
import math
import os
import re
import struct
import subprocess
import sys
import tempfile
import wave
from pathlib import Path

CLIP_COUNT = 157
FOLDER_PREFIX = 'sound/'
VOICE = ['-v', 'ja', '-s', '150']

# The voice is every sample from the first to the last one within VOICE_FLOOR_DB of the clip's
# peak; LEAD_SECONDS and TAIL_SECONDS of what lies outside it are kept, so a word neither starts
# nor ends on a cut.
VOICE_FLOOR_DB = -50.0
LEAD_SECONDS = 0.01
TAIL_SECONDS = 0.03
# Every clip, cut, is brought to this loudness, measured as ITU-R BS.1770 does (K-weighted,
# gated) but in blocks of LOUDNESS_BLOCK_SECONDS instead of 0.4 s, since a word is barely longer:
# the silent hold of a っ does not count. Below full scale by more than any clip's peak rises
# above its loudness (at most 20 dB here), so no gain clips.
LOUDNESS_LUFS = -22.0
LOUDNESS_BLOCK_SECONDS = 0.1
PEAK_CEILING_DB = -1.0

# Pairs of vowel phonemes, in espeak-ng's phoneme names, that Japanese says as one long vowel:
# espeak-ng writes a long vowel as one phoneme with a length mark (o:). An o-u or e-i that really
# is two vowels (思う) would be flagged too; the clock says none.
LONG_VOWEL_PAIRS = {'aa', 'ii', 'uu', 'ee', 'oo', 'ou', 'ei'}


def is_kana(ch):
    return '\u3041' <= ch <= '\u3096' or '\u30a1' <= ch <= '\u30fa' or ch == '\u30fc'


def read_table(path):
    entries = {}
    names = set()
    for number, line in enumerate(Path(path).read_text(encoding='utf-8').splitlines(), 1):
        if not line.strip() or line.startswith('#'):
            continue
        fields = line.split('\t')
        where = f'{path}:{number}'
        if len(fields) != 3:
            sys.exit(f'{where}: expected index, file name and reading separated by tabs')
        index_text, name, reading = fields
        index = int(index_text)
        if not 0 <= index < CLIP_COUNT or index in entries:
            sys.exit(f'{where}: index {index} is out of range or given twice')
        if not name.startswith(FOLDER_PREFIX) or not name.endswith('.wav') or '/' in name[len(FOLDER_PREFIX):]:
            sys.exit(f'{where}: {name!r} is not a WAV file directly in {FOLDER_PREFIX}')
        if name in names:
            sys.exit(f'{where}: {name!r} is named twice')
        if not reading or not all(is_kana(ch) for ch in reading):
            sys.exit(f'{where}: the reading {reading!r} must be hiragana or katakana only')
        names.add(name)
        entries[index] = (name[len(FOLDER_PREFIX):], reading)
    missing = sorted(set(range(CLIP_COUNT)) - set(entries))
    if missing:
        sys.exit(f'{path}: no reading for the indexes {missing}')
    return [entries[i] for i in range(CLIP_COUNT)]


def espeak(*args):
    # -b 1: the text is UTF-8 whatever the build's locale is.
    return subprocess.run(['espeak-ng', *VOICE, '-b', '1', *args], check=True, capture_output=True,
                          stdin=subprocess.DEVNULL, text=True).stdout


def phonemes(reading, ipa=False):
    return ''.join(espeak('-q', '-x', *(['--ipa'] if ipa else []), reading).split())


def split_long_vowels(names):
    """The neighbouring vowels in espeak-ng's phoneme names that should have been one long one."""
    sounds = re.findall(r"[aiueo][:~]?|[^aiueo]", re.sub(r"[',]", '', names))
    return [a + b for a, b in zip(sounds, sounds[1:]) if a + b in LONG_VOWEL_PAIRS]


def check_long_vowels(entries):
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 1) as pool:
        said = list(pool.map(phonemes, [reading for _, reading in entries]))
    faults = [f'  {name}: {reading} -> {names} ({phonemes(reading, ipa=True)}) splits {", ".join(pairs)}'
              for (name, reading), names in zip(entries, said) if (pairs := split_long_vowels(names))]
    if faults:
        sys.exit('espeak-ng splits a long vowel in these readings (write it with ー):\n' + '\n'.join(faults))


def biquad(samples, b0, b1, b2, a0, a1, a2):
    b0, b1, b2, a1, a2 = b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0
    out, x1, x2, y1, y2 = [], 0.0, 0.0, 0.0, 0.0
    for x in samples:
        y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2
        x2, x1, y2, y1 = x1, x, y1, y
        out.append(y)
    return out


def k_weighted(samples, rate):
    """BS.1770's two filters, a high shelf for the head and a high pass, at any sample rate."""
    gain, q, centre = 3.99984385397, 0.7071752369554193, 1681.9744509555319
    a, w = 10 ** (gain / 40), 2 * math.pi * centre / rate
    alpha, cos, root = math.sin(w) / (2 * q), math.cos(w), math.sqrt(a)
    shelved = biquad(samples,
                     a * ((a + 1) + (a - 1) * cos + 2 * root * alpha), -2 * a * ((a - 1) + (a + 1) * cos),
                     a * ((a + 1) + (a - 1) * cos - 2 * root * alpha), (a + 1) - (a - 1) * cos + 2 * root * alpha,
                     2 * ((a - 1) - (a + 1) * cos), (a + 1) - (a - 1) * cos - 2 * root * alpha)
    q, centre = 0.5003270373253953, 38.13547087613982
    w = 2 * math.pi * centre / rate
    alpha, cos = math.sin(w) / (2 * q), math.cos(w)
    return biquad(shelved, (1 + cos) / 2, -(1 + cos), (1 + cos) / 2, 1 + alpha, -2 * cos, 1 - alpha)


def loudness(samples, rate):
    """LUFS of 16-bit samples: the mean power of the blocks (overlapping by three quarters) that
    pass BS.1770's gates, above -70 LUFS and less than 10 LU below the mean of those."""
    weighted = k_weighted([s / 32768 for s in samples], rate)
    energy = list(itertools.accumulate((y * y for y in weighted), initial=0.0))
    size = min(len(weighted), round(LOUDNESS_BLOCK_SECONDS * rate))
    powers = [(energy[at + size] - energy[at]) / size for at in range(0, len(weighted) - size + 1, max(1, size // 4))]

    def lufs(power):
        return -0.691 + 10 * math.log10(power) if power > 0 else -math.inf

    audible = [p for p in powers if lufs(p) > -70]
    floor = lufs(sum(audible) / len(audible)) - 10
    kept = [p for p in audible if lufs(p) > floor]
    return lufs(sum(kept) / len(kept))


def shaped(samples, rate, reading):
    """The samples cut to the voice and its margins, then brought to the clips' loudness."""
    peak = max(abs(s) for s in samples)
    floor = peak * 10 ** (VOICE_FLOOR_DB / 20)
    first = next(i for i, s in enumerate(samples) if abs(s) >= floor)
    last = len(samples) - next(i for i, s in enumerate(reversed(samples)) if abs(s) >= floor)
    cut = samples[max(0, first - round(LEAD_SECONDS * rate)):last + round(TAIL_SECONDS * rate)]
    gain = 10 ** ((LOUDNESS_LUFS - loudness(cut, rate)) / 20)
    peak_db = 20 * math.log10(peak * gain / 32768)
    if peak_db > PEAK_CEILING_DB:
        raise RuntimeError(f'{reading!r} would peak at {peak_db:.1f} dBFS at {LOUDNESS_LUFS} LUFS, '
                           f'above {PEAK_CEILING_DB} dBFS: lower LOUDNESS_LUFS')
    return array.array('h', (round(s * gain) for s in cut))


def recording_tag(version):
    """What shapes a clip besides its reading; part of every clip's comment."""
    return (f'{version} {" ".join(VOICE)}, voice above {VOICE_FLOOR_DB:g} dB of peak '
            f'+{LEAD_SECONDS:g}/+{TAIL_SECONDS:g} s, {LOUDNESS_LUFS:g} LUFS in {LOUDNESS_BLOCK_SECONDS:g} s blocks: ')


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


def record(target, reading, comment):
    """Speaks the reading into target, through a temporary file so no half-made clip is left."""
    with tempfile.TemporaryDirectory(dir=target.parent) as scratch:
        spoken = Path(scratch) / 'spoken.wav'
        espeak('-w', str(spoken), reading)
        with wave.open(str(spoken), 'rb') as source:
            params = source.getparams()
            samples = array.array('h', source.readframes(source.getnframes()))
        if params.sampwidth != 2 or params.nchannels != 1:
            raise RuntimeError(f'espeak-ng spoke {reading!r} in {params.nchannels} channels of {params.sampwidth} bytes')
        if not any(samples):
            raise RuntimeError(f'espeak-ng said nothing for {reading!r}')
        clean = Path(scratch) / 'clip.wav'
        with wave.open(str(clean), 'wb') as out:
            out.setparams(params)
            out.writeframes(shaped(samples, params.framerate, reading).tobytes())
        # The comment goes after the data chunk, where players that stop at the data never look.
        data = clean.read_bytes() + info_chunk(comment)
        data = data[:4] + struct.pack('<I', len(data) - 8) + data[8:]
        clean.write_bytes(data)
        os.replace(clean, target)


def print_phonemes(entries):
    for index, (name, reading) in enumerate(entries):
        print(f'{index}\t{reading}\t{phonemes(reading)}\t{phonemes(reading, ipa=True)}')


def main():
    if len(sys.argv) == 3 and sys.argv[1] == '--phonemes':
        print_phonemes(read_table(sys.argv[2]))
        return
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    entries = read_table(sys.argv[1])
    check_long_vowels(entries)
    out_dir = Path(sys.argv[2])
    out_dir.mkdir(parents=True, exist_ok=True)

    wanted = {name for name, _ in entries}
    for old in out_dir.glob('*.wav'):
        if old.name not in wanted:
            old.unlink()

    # "eSpeak NG text-to-speech: 1.51  Data at: ...": another version speaks differently.
    tag = recording_tag('espeak-ng ' + re.search(r':\s*(\S+)', espeak('--version')).group(1))
    due = [(out_dir / name, reading) for name, reading in entries
           if recorded_comment(out_dir / name) != tag + reading]
    workers = max(1, min(len(due), os.cpu_count() or 1))
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        for job in [pool.submit(record, target, reading, tag + reading) for target, reading in due]:
            job.result()
    print(f'voice clips: {len(due)} recorded, {len(entries) - len(due)} unchanged, in {out_dir}')


if __name__ == '__main__':
    main()
