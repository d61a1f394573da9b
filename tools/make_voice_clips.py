#!/usr/bin/env python3
"""Records the clock's voice clips with Open JTalk, the NAIST dictionary and the HTS voice
"NIT ATR503 M001", from a table of the clips' words and the readings they must be given.

    make_voice_clips.py READINGS.tsv OUT_DIR
    make_voice_clips.py --analysis READINGS.tsv   (prints what Open JTalk makes of each clip's words)

The clips are kept in the source tree (resources/sound); this is run by hand to record them
again: python3 tools/make_voice_clips.py tools/voice_readings.tsv resources/sound. It needs the
Debian packages open-jtalk, open-jtalk-mecab-naist-jdic and, from Debian's contrib area,
hts-voice-nitech-jp-atr503-m001.

READINGS.tsv has one line per clip: index, file name (UTF-8, "sound/..." as the clip table
names it), the words Open JTalk is given, the reading in katakana as the clock must say it
(long vowels with ー, as Open JTalk writes its pronunciations), and why the words differ from
the clip's own, where they do. Lines starting with # are comments. Every clip lands in OUT_DIR
under its file name proper.

Nothing is recorded unless, for every clip, the pronunciations of the words in Open JTalk's
text analysis (its -ot trace) join into exactly the table's reading: a clip the dictionary
misreads stops the recording, named. The mark ’ that Open JTalk puts after a vowel it
devoices is not part of the reading.

A sentence is its clips played back to back, so each clip is cut to its voice, with only a
breath of silence at either end, and brought to one loudness. Each WAV carries in an INFO
comment what made it (the packages' versions, the resampling, the cut and the loudness), its
words, its reading and Open JTalk's analysis of the words, so a clip's reading can be checked
without the engine, and only clips whose comment would differ are recorded again; WAV files
in OUT_DIR that the table does not name are removed, so the folder always holds exactly the
table's clips. A change to how the samples are processed that keeps these figures needs the
folder's clips deleted.
"""
import array
import concurrent.futures
import itertools
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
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

# The voice is looked for between the start of the first sound and the end of the last that
# Open JTalk's labels give, leaving out the silence (sil) it puts at either end, whose faint
# noise a level threshold would take for voice. Within that, a stop's closure and a vowel's
# fading end are silence too: the voice runs from the first to the last sample at or above
# VOICE_FLOOR_DBFS, once brought to the clips' loudness. LEAD_SECONDS and TAIL_SECONDS of what
# lies outside it are kept, so a word neither starts nor ends on a cut.
VOICE_FLOOR_DBFS = -40.0
LEAD_SECONDS = 0.01
TAIL_SECONDS = 0.03
# Every clip, cut, is brought to this loudness, EBU R128's integrated loudness as ITU-R BS.1770
# measures it (K-weighted, in blocks of LOUDNESS_BLOCK_SECONDS overlapping by three quarters,
# gated); a clip shorter than a block is one block. Below full scale by more than any clip's peak
# rises above its loudness, so no gain clips.
LOUDNESS_LUFS = -22.0
LOUDNESS_BLOCK_SECONDS = 0.4
PEAK_CEILING_DB = -1.0

# The fields of a word in Open JTalk's text analysis: the pronunciation is the tenth.
PRONUNCIATION_FIELD = 9
DEVOICED_MARK = '\u2019'
ANALYSIS_HEADING = '[Text analysis result]'
LABEL_HEADING = '[Output label]'
SILENCE = 'sil'
LABEL_TIME_UNIT = 1e-7


class Clip:
    def __init__(self, name, words, reading):
        self.name, self.words, self.reading = name, words, reading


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
        if len(fields) not in (4, 5):
            sys.exit(f'{where}: expected index, file name, words, reading and (where the words are changed) '
                     f'why, separated by tabs')
        index_text, name, words, reading = fields[:4]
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
        names.add(name)
        entries[index] = Clip(name[len(FOLDER_PREFIX):], words, reading)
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


def voice_span(trace):
    """Seconds from the start of the speech to the start of its first sound and to the end of
    its last, from the trace's labels (start, end and a full-context label whose sound stands
    between - and +)."""
    sounds = []
    for line in trace_section(trace, LABEL_HEADING):
        start, end, label = line.split(maxsplit=2)
        if label.split('-', 1)[1].split('+', 1)[0] != SILENCE:
            sounds.append((int(start) * LABEL_TIME_UNIT, int(end) * LABEL_TIME_UNIT))
    if not sounds:
        raise ValueError('the trace labels no sound but silence')
    return sounds[0][0], sounds[-1][1]


def pronunciation(analysis):
    """The pronunciations of the words of an analysis joined, without the devoicing mark."""
    said = []
    for line in analysis:
        fields = line.split(',')
        if len(fields) <= PRONUNCIATION_FIELD:
            raise ValueError(f'a word of the analysis has no pronunciation: {line!r}')
        said.append(fields[PRONUNCIATION_FIELD])
    return ''.join(said).replace(DEVOICED_MARK, '')


def misread(clips, analyses):
    """A line for each clip whose analysis does not give its reading."""
    return [f'  {clip.name}: {clip.words} is read {pronunciation(analysis) or "(nothing)"}, not {clip.reading}'
            for clip, analysis in zip(clips, analyses) if pronunciation(analysis) != clip.reading]


def speak(words, scratch):
    """Open JTalk's speech of the words (a 16-bit WAV at the voice's rate), its analysis and
    where in it the voice is."""
    text, spoken, trace = scratch / 'words.txt', scratch / 'spoken.wav', scratch / 'trace.txt'
    text.write_text(words + '\n', encoding='utf-8')
    subprocess.run(['open_jtalk', '-x', DICTIONARY, '-m', VOICE_FILE, '-ow', str(spoken), '-ot', str(trace),
                    str(text)], check=True, capture_output=True, stdin=subprocess.DEVNULL)
    said = trace.read_text(encoding='utf-8')
    return spoken, analysis_of(said), voice_span(said)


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


def loudness(samples, rate, block_seconds=LOUDNESS_BLOCK_SECONDS):
    """LUFS of samples in full scale 1: the mean power of the blocks (overlapping by three
    quarters) that pass BS.1770's gates, above -70 LUFS and less than 10 LU below the mean of
    those."""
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


def shaped(samples, rate, span, name):
    """The samples cut to the voice and its margins, brought to the clips' loudness, in 16 bits."""
    start = max(0, round(span[0] * rate))
    sounds = samples[start:round(span[1] * rate)]

    def gain_of(part):
        return 10 ** ((LOUDNESS_LUFS - loudness(part, rate)) / 20)

    def cut_at(gain):
        floor = 10 ** (VOICE_FLOOR_DBFS / 20) / gain
        first = start + next(i for i, s in enumerate(sounds) if abs(s) >= floor)
        last = start + len(sounds) - next(i for i, s in enumerate(reversed(sounds)) if abs(s) >= floor)
        return samples[max(0, first - round(LEAD_SECONDS * rate)):last + round(TAIL_SECONDS * rate)]

    # The floor depends on the gain and the gain on the cut, since the quiet ends cut away move
    # the loudness gates; the second cut is within a fraction of a decibel of where it settles.
    cut = cut_at(gain_of(cut_at(gain_of(sounds))))
    gain = gain_of(cut)
    peak_db = 20 * math.log10(max(abs(s) for s in cut) * gain)
    if peak_db > PEAK_CEILING_DB:
        raise RuntimeError(f'{name} would peak at {peak_db:.1f} dBFS at {LOUDNESS_LUFS} LUFS, '
                           f'above {PEAK_CEILING_DB} dBFS: lower LOUDNESS_LUFS')
    return array.array('h', (round(s * gain * 32768) for s in cut))


def resampled(spoken):
    """The speech at the clips' rate, as floats in full scale 1."""
    out = subprocess.run(['sox', str(spoken), '-t', 'f32', '-c', '1', '-', *RESAMPLER, str(CLIP_RATE)],
                         check=True, capture_output=True, stdin=subprocess.DEVNULL).stdout
    return array.array('f', out)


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


def recording_tag(versions):
    """What shapes a clip besides its words; the first line of every clip's comment."""
    return (f'Open JTalk, {CREDIT} ({versions}); {CLIP_RATE} Hz by sox {" ".join(RESAMPLER)}; '
            f'voice within the labelled sounds above {VOICE_FLOOR_DBFS:g} dBFS +{LEAD_SECONDS:g}/+{TAIL_SECONDS:g} s; '
            f'{LOUDNESS_LUFS:g} LUFS in {LOUDNESS_BLOCK_SECONDS:g} s blocks')


def clip_comment(tag, clip, analysis):
    return '\n'.join([tag, f'words: {clip.words}', f'reading: {clip.reading}', 'analysis:', *analysis])


def comment_fields(comment):
    """A clip comment's words, reading and analysis lines."""
    lines = comment.split('\n')
    fields = dict(line.split(': ', 1) for line in lines[1:3] if ': ' in line)
    if len(lines) < 4 or lines[3] != 'analysis:' or set(fields) != {'words', 'reading'}:
        raise ValueError(f'not a clip comment: {comment!r}')
    return fields['words'], fields['reading'], lines[4:]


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


def record(target, spoken, span, name, comment):
    """Writes the speech, shaped, into target through a temporary file, so no half-made clip is
    left."""
    samples = resampled(spoken)
    if not any(samples):
        raise RuntimeError(f'Open JTalk said nothing for {name}')
    partial = target.with_name(target.name + '.part')
    with wave.open(str(partial), 'wb') as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(CLIP_RATE)
        out.writeframes(shaped(samples, CLIP_RATE, span, name).tobytes())
    # The comment goes after the data chunk, where players that stop at the data never look.
    data = partial.read_bytes() + info_chunk(comment)
    data = data[:4] + struct.pack('<I', len(data) - 8) + data[8:]
    partial.write_bytes(data)
    os.replace(partial, target)


def spoken_all(clips, scratch):
    """Each clip's speech and analysis, spoken side by side in folders of their own."""
    def one(numbered):
        number, clip = numbered
        folder = scratch / str(number)
        folder.mkdir()
        return speak(clip.words, folder)

    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 1) as pool:
        return list(pool.map(one, enumerate(clips)))


def print_analysis(clips):
    with tempfile.TemporaryDirectory() as scratch:
        for clip, (_, analysis, _) in zip(clips, spoken_all(clips, Path(scratch))):
            words = ' '.join(f'{line.split(",")[0]}/{line.split(",")[PRONUNCIATION_FIELD]}' for line in analysis)
            mark = '' if pronunciation(analysis) == clip.reading else f'  (not {clip.reading})'
            print(f'{clip.name}\t{clip.words}\t{words}{mark}')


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
        faults = misread(clips, [analysis for _, analysis, _ in spoken])
        if faults:
            sys.exit("Open JTalk's text analysis does not give the table's reading of these clips "
                     "(change their words, and say why):\n" + '\n'.join(faults))
        out_dir.mkdir(parents=True, exist_ok=True)
        wanted = {clip.name for clip in clips}
        for old in out_dir.glob('*.wav'):
            if old.name not in wanted:
                old.unlink()
        due = [(clip, wav, span, comment) for clip, (wav, analysis, span) in zip(clips, spoken)
               if recorded_comment(out_dir / clip.name) != (comment := clip_comment(tag, clip, analysis))]
        workers = max(1, min(len(due), os.cpu_count() or 1))
        with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
            for job in [pool.submit(record, out_dir / clip.name, wav, span, clip.name, comment)
                        for clip, wav, span, comment in due]:
                job.result()
    print(f'voice clips: {len(due)} recorded, {len(clips) - len(due)} unchanged, in {out_dir}')


if __name__ == '__main__':
    main()
