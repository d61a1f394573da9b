"""What a stored picture path costs the clock in memory at start: its peak resident size with
each file below stored as Background\\File, above the same clock's on its own picture, as a
share of the picture file limit (goal at most 1). Files past the limit are refused before any
byte is read; those at the limit are read, and the platform's loaders make copies of their own.
Then what a small file that declares many pixels costs: a JPEG of the most pixels a picture may
declare, and one of more, which is refused before the decoder sees it (goal: no more than the
clock's own picture, within 5 MB), and the most of 20 starts on a JPEG whose frame header is
rewritten between the two sizes all the while (T2), with the same goal.

    stored_picture_memory.py

Needs DISPLAY, WINEPREFIX and a running wineserver (scripts/bench.sh sets them up).
"""
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / 'tests' / 'e2e'))
from clockrig import (MAX_DECODED_PIXELS, MAX_PICTURE_FILE, MAX_PICTURE_PIXEL_BYTES, Clock, bmp,  # noqa: E402
                      jpeg_claiming, kill_own_clocks, own_clock_pids, probe, proc_status, rle8)
from whole_program import DesktopKeeper  # noqa: E402

LIMIT = MAX_PICTURE_FILE
MOST_PIXELS = MAX_PICTURE_PIXEL_BYTES
CAP_SIDE = math.isqrt(MAX_DECODED_PIXELS)
GOAL = 1.0


def bmp_head(width, rows, bits=24):
    """The headers (and the colour table) of a BMP, without its pixels."""
    return bmp(width, rows, bits, pixels=b'')


def bmp_filling(size, width=4700, bits=24):
    """The headers of a BMP whose pixels fill a file of this size."""
    table = 4 << bits if bits <= 8 else 0
    return bmp_head(width, (size - 54 - table) // ((width * bits + 31) // 32 * 4), bits)


def core_bmp_filling(size, width=8192):
    """The headers of a 24-bit BMP with the oldest, core header whose pixels fill a file of this size."""
    stride = (width * 24 + 31) // 32 * 4
    return (struct.pack('<2sIHHI', b'BM', size, 0, 0, 26)
            + struct.pack('<IHHHH', 12, width, (size - 26) // stride, 1, 24))


def padded_jpeg(folder, size):
    """A small real JPEG made as large as `size` with comment segments after its start."""
    small = folder / 'small.jpg'
    subprocess.run(['convert', '-size', '110x110', 'xc:#C06020', str(small)], check=True, timeout=60)
    body = small.read_bytes()[2:]
    padding = bytearray()
    room = size - 2 - len(body)
    while room > 4:
        chunk = min(room - 4, 65533)
        padding += b'\xff\xfe' + struct.pack('>H', chunk + 2) + bytes(chunk)
        room -= chunk + 4
    path = folder / 'padded.jpg'
    path.write_bytes(b'\xff\xd8' + bytes(padding) + body)
    return path


def padded_gif(folder, size):
    """A small real GIF made as large as `size` with comment extensions before its frame."""
    small = folder / 'small.gif'
    subprocess.run(['convert', '-size', '110x110', 'xc:#C06020', str(small)], check=True, timeout=60)
    body = small.read_bytes()
    screen_end = 13 + (3 << ((body[10] & 7) + 1) if body[10] & 0x80 else 0)
    room = size - len(body) - 3
    comments = bytearray(b'\x21\xfe')
    while room >= 256 + 1:
        comments += b'\xff' + bytes(255)
        room -= 256
    comments += bytes([room - 1]) + bytes(room - 1) if room > 1 else b''
    comments += b'\x00'
    path = folder / 'padded.gif'
    path.write_bytes(body[:screen_end] + bytes(comments) + body[screen_end:])
    return path


def jpeg_claiming_file(folder, name, width, height):
    path = folder / name
    path.write_bytes(jpeg_claiming(folder, width, height))
    return path


def make_declared(folder):
    """(what, path) of small files that declare many pixels."""
    return [(f'a JPEG claiming {CAP_SIDE} x {CAP_SIDE}, the most',
             jpeg_claiming_file(folder, 'cap.jpg', CAP_SIDE, CAP_SIDE)),
            ('a JPEG claiming 10000 x 10000', jpeg_claiming_file(folder, 'claim.jpg', 10000, 10000))]


def make(folder):
    """(what, path) of each file; sparse where the content does not matter."""
    files = []

    def sparse(name, head, size):
        path = folder / name
        with open(path, 'wb') as out:
            out.write(head)
            out.truncate(size)
        return path

    files.append(('4 x the limit, zeros, as .jpg', sparse('zeros.jpg', b'', 4 * LIMIT)))
    files.append(('4 x the limit, a BMP that fills it', sparse('huge.bmp', bmp_filling(4 * LIMIT), 4 * LIMIT)))
    noise = folder / 'noise.jpg'
    noise.write_bytes(os.urandom(LIMIT))
    files.append(('the limit, noise, as .jpg', noise))
    files.append(('the limit, a 110 x 110 JPEG with comments', padded_jpeg(folder, LIMIT)))
    files.append(('the limit, a 110 x 110 GIF with comments', padded_gif(folder, LIMIT)))
    files.append(('the limit, a 24-bit BMP that fills it', sparse('limit.bmp', bmp_filling(LIMIT), LIMIT)))
    # The largest pictures held: as many pixel bytes as a surface may have.
    files.append(('the most pixels, a 24-bit BMP',
                  sparse('most.bmp', bmp_filling(54 + MOST_PIXELS, 8192), 54 + MOST_PIXELS)))
    files.append(('the most pixels, a core-header BMP',
                  sparse('mostcore.bmp', core_bmp_filling(26 + MOST_PIXELS), 26 + MOST_PIXELS)))
    # At 24 bits a pixel its picture is 6 times the file.
    files.append(('the limit, a 4-bit BMP that fills it', sparse('limit4.bmp', bmp_filling(LIMIT, 9400, 4), LIMIT)))
    # BMPs over the pixel limit under the names that once took them to the decoder.
    runs = b1_runs()
    for name in ('B1.bmp', 'B1.BMP', 'B1.jpg', 'B1'):
        path = folder / name
        path.write_bytes(runs)
        files.append((f'B1: a {len(runs):,}-byte RLE8 of 10000 x 10000, {name}', path))
    big8 = bmp_filling(22 * 2 ** 20, 8192, 8)
    files.append(('B1: a 22 MB 8-bit BMP, BIG8.BMP', sparse('BIG8.BMP', big8, 22 * 2 ** 20)))
    files.append(('B1: a 50 MB BMP of 10^8 pixels, .jpg',
                  sparse('huge4.jpg', bmp_head(10000, 10000, 4), 54 + 64 + 10000 * 5000)))
    return files


def b1_runs():
    """A run-length BMP that says it is 10000 x 10000, in about a kilobyte: its runs end at once."""
    data = bytearray(rle8(16, 16)[:54 + 1024] + b'\x00\x01')
    struct.pack_into('<I', data, 2, len(data))
    struct.pack_into('<ii', data, 18, 10000, 10000)
    struct.pack_into('<I', data, 34, 2)
    return bytes(data)


def race_peak(folder, starts=20):
    """The highest peak resident size (kB) over `starts` starts on a 110 x 110 JPEG whose frame
    header says 110 x 110 or 10000 x 10000 by turns, rewritten all the while (T2)."""
    import threading
    data = jpeg_claiming(folder, 110, 110)
    at = 2
    while data[at + 1] not in (0xC0, 0xC1, 0xC2):
        at += 2 + struct.unpack_from('>H', data, at + 2)[0]
    path = folder / 'race.jpg'
    path.write_bytes(data)
    stop = threading.Event()

    def rewrite():
        fd = os.open(path, os.O_WRONLY)
        while not stop.is_set():
            for size in (10000, 110):
                os.pwrite(fd, struct.pack('>HH', size, size), at + 5)
                time.sleep(0.0005)
        os.close(fd)
    writer = threading.Thread(target=rewrite, daemon=True)
    writer.start()
    try:
        return max(peak_at_start(path) for _ in range(starts))
    finally:
        stop.set()
        writer.join(10)


def peak_at_start(path):
    """The clock's peak resident size (kB) once its start has come to the window or the message."""
    kill_own_clocks()
    probe('reg-clear')
    if path is not None:
        probe('reg-set-sz', 'Background', 'File', 'Z:' + str(path).replace('/', '\\'))
    clock = Clock()
    clock.start(wait=False)
    try:
        for _ in range(600):
            if probe('windows', '#32770')[:-1] or (clock.info() or {}).get('visible'):
                break
            time.sleep(0.1)
        time.sleep(0.5)
        return proc_status(own_clock_pids()[0])['VmHWM']
    finally:
        clock.kill()


def main():
    folder = Path(tempfile.mkdtemp(prefix='velquin-memory-'))
    # Without a desktop kept between the launches, the probe that looks for the message may be
    # the program that starts a new one, which then holds the probe's output open.
    try:
        with DesktopKeeper():
            normal = peak_at_start(None)
            print(f'peak resident size on its own picture: {normal / 1024:.1f} MB; limit {LIMIT // 2 ** 20} MB')
            print(f'{"stored picture":50} {"above":>9} {"ratio":>6}  goal')
            for what, path in make(folder):
                above = peak_at_start(path) - normal
                ratio = above * 1024 / LIMIT
                print(f'{what:50} {above / 1024:+8.1f}M {ratio:6.2f}  <= {GOAL}{"" if ratio <= GOAL else "  (over)"}')
            print(f'{"declared size":50} {"above":>9} {"file":>9}  goal')
            for what, path in make_declared(folder):
                above = peak_at_start(path) - normal
                size = path.stat().st_size
                goal = '' if 'most' in what else '<= +5.0M' + ('' if above <= 5 * 1024 else '  (over)')
                print(f'{what:50} {above / 1024:+8.1f}M {size / 1024:7.1f}kB  {goal}')
            above = race_peak(folder) - normal
            print(f'{"T2: that JPEG 110 or 10000 square by turns":50} {above / 1024:+8.1f}M {"20 starts":>9}  '
                  f'<= +5.0M{"" if above <= 5 * 1024 else "  (over)"}')
    finally:
        probe('reg-clear')
        shutil.rmtree(folder, True)


if __name__ == '__main__':
    main()
