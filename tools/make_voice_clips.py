#!/usr/bin/env python3
"""Records the clock's voice clips with espeak-ng from a table of kana readings.

    make_voice_clips.py READINGS.tsv OUT_DIR

READINGS.tsv has one line per clip: index, file name (UTF-8, "sound/..." as the clip table
names it) and the reading in hiragana or katakana (espeak-ng's Japanese voice reads kanji as
"Chinese letter"). Lines starting with # are comments. Every clip lands in OUT_DIR under its
file name proper. Each WAV carries its reading in an INFO comment, so a clip whose reading did
not change is not recorded again; WAV files in OUT_DIR that the table does not name are
removed, so the folder always holds exactly the table's clips.
"""
import concurrent.futures
import os
import struct
import subprocess
import sys
import tempfile
import wave
from pathlib import Path

CLIP_COUNT = 157
FOLDER_PREFIX = 'sound/'
VOICE = ['-v', 'ja', '-s', '150']
# Part of every clip's comment: a change of voice settings records every clip again.
RECORDING_TAG = 'espeak-ng ' + ' '.join(VOICE) + ': '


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


def record(target, reading):
    """Speaks the reading into target, through a temporary file so no half-made clip is left."""
    with tempfile.TemporaryDirectory(dir=target.parent) as scratch:
        spoken = Path(scratch) / 'spoken.wav'
        # -b 1: the text is UTF-8 whatever the build's locale is.
        subprocess.run(['espeak-ng', *VOICE, '-b', '1', '-w', str(spoken), reading], check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        with wave.open(str(spoken), 'rb') as source:
            params = source.getparams()
            frames = source.readframes(source.getnframes())
        if not frames:
            raise RuntimeError(f'espeak-ng said nothing for {reading!r}')
        clean = Path(scratch) / 'clip.wav'
        with wave.open(str(clean), 'wb') as out:
            out.setparams(params)
            out.writeframes(frames)
        # The comment goes after the data chunk, where players that stop at the data never look.
        data = clean.read_bytes() + info_chunk(RECORDING_TAG + reading)
        data = data[:4] + struct.pack('<I', len(data) - 8) + data[8:]
        clean.write_bytes(data)
        os.replace(clean, target)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    entries = read_table(sys.argv[1])
    out_dir = Path(sys.argv[2])
    out_dir.mkdir(parents=True, exist_ok=True)

    wanted = {name for name, _ in entries}
    for old in out_dir.glob('*.wav'):
        if old.name not in wanted:
            old.unlink()

    due = [(out_dir / name, reading) for name, reading in entries
           if recorded_comment(out_dir / name) != RECORDING_TAG + reading]
    workers = max(1, min(len(due), os.cpu_count() or 1))
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        for job in [pool.submit(record, target, reading) for target, reading in due]:
            job.result()
    print(f'voice clips: {len(due)} recorded, {len(entries) - len(due)} unchanged, in {out_dir}')


if __name__ == '__main__':
    main()
