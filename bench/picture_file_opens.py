"""How often the clock opens and reads its stored picture file at start, for each kind: the
platform's own trace of file calls (WINEDEBUG=+file) while the clock comes up on each file as
Background\\File. Goal: one open for every kind and name, a run-length BMP too, which is drawn
from the bytes read.

    picture_file_opens.py

Needs DISPLAY, WINEPREFIX and a running wineserver (scripts/bench.sh sets them up).
"""
import re
import shutil
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / 'tests' / 'e2e'))
from clockrig import RUN_DIR, kill_own_clocks, probe, rle8, wine_env  # noqa: E402


def bmp24(width, height):
    pixels = bytes((width * 3 + 3) // 4 * 4 * height)
    return (struct.pack('<2sIHHI', b'BM', 54 + len(pixels), 0, 0, 54)
            + struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(pixels), 0, 0, 0, 0) + pixels)


def counts(trace, name):
    """(opens, reads, bytes asked) of the file called `name` in a +file trace."""
    opens = reads = asked = 0
    handles, opening = set(), False
    for line in trace.splitlines():
        if re.search(r'trace:file:CreateFileW L"[^"]*' + re.escape(name) + '"', line):
            opens, opening = opens + 1, True
            continue
        returned = re.search(r'CreateFileW returning ([0-9A-Fa-f]+)', line)
        if returned:
            handle = int(returned.group(1), 16)
            (handles.add if opening else handles.discard)(handle)  # a handle value used again
            opening = False
            continue
        read = re.search(r'NtReadFile \((0x[0-9a-f]+),(?:[^,]*,){5}(0x[0-9a-f]+)', line)
        if read and int(read.group(1), 16) in handles:
            reads, asked = reads + 1, asked + int(read.group(2), 16)
    return opens, reads, asked


def main():
    folder = Path(tempfile.mkdtemp(prefix='velquin-opens-'))
    try:
        for item in ('VELQUIN.exe', 'bgimage.bmp'):
            shutil.copy2(RUN_DIR / item, folder)
        (folder / 'banded.bmp').write_bytes(bmp24(110, 110))
        (folder / 'banded.jpg').write_bytes(bmp24(110, 110))
        (folder / 'rle.bmp').write_bytes(rle8(110, 110))
        (folder / 'RLE.BMP').write_bytes(rle8(110, 110))
        for name in ('plain.gif', 'photo.jpg', 'photo.png'):
            subprocess.run(['convert', '-size', '110x110', 'plasma:', str(folder / name)], check=True, timeout=60)
        print(f'{"stored picture":28} {"opens":>5} {"reads":>5} {"bytes read":>10} {"file":>8}  goal')
        for name in ('banded.bmp', 'banded.jpg', 'rle.bmp', 'RLE.BMP', 'plain.gif', 'photo.jpg', 'photo.png'):
            goal = 1
            kill_own_clocks()
            probe('wait-gone', 10000)
            probe('reg-clear')
            probe('reg-set-sz', 'Background', 'File', name)
            log = folder / 'trace.log'
            with open(log, 'w') as trace:
                clock = subprocess.Popen(['wine', 'VELQUIN.exe'], cwd=folder, env=wine_env(None, WINEDEBUG='+file'),
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=trace)
                shown = probe('wait-visible', 60000) == ['ok']
                probe('close')
                clock.wait(30)
            opens, reads, asked = counts(log.read_text(errors='replace'), name)
            size = (folder / name).stat().st_size
            verdict = '' if shown and opens <= goal else '  (over)' if shown else '  (not shown)'
            print(f'{name:28} {opens:5} {reads:5} {asked:10} {size:8}  <= {goal}{verdict}')
    finally:
        probe('reg-clear')
        shutil.rmtree(folder, True)


if __name__ == '__main__':
    main()
