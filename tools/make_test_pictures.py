#!/usr/bin/env python3
"""Makes the small GIF and JPEG files that the picture-loading tests decode.

Each picture is blue with a red top-left quadrant, so that a test can tell an upright, whole
picture from a mirrored, flipped or partial one. The GIF variants come from this encoder
rather than the tests' own: interlaced, GIF87a, with a transparent bottom-right quadrant, and
animated (the pattern first, then a green frame). The sizes are chosen for the decoder's
HIMETRIC extents (26.46 units a pixel at 96 dpi): 110 px gives 2910, 320 px gives 8467, 640 px
gives 16933 and 480 px gives 12700.

Besides, three GIFs of 64 x 64 that viewers show although they are out of the ordinary, each
with the first frame as this encoder draws it (a 24-bit BMP, `<name>.bmp`): a later frame
reaching past the logical screen, a later frame whose LZW data ends early, and a first frame
of LZW minimum code size 11. They are written here byte by byte.

usage: make_test_pictures.py OUTDIR
"""
import struct
import subprocess
import sys
from pathlib import Path

RED, BLUE, GREEN = '#FF0000', '#0000FF', '#00FF00'

# (file name, width, height, extra options of the encoder, what is written before the name)
PICTURES = [
    ('quadrant_110x110.gif', 110, 110, [], ''),
    ('quadrant_110x110.jpg', 110, 110, [], ''),
    ('quadrant_320x8.gif', 320, 8, [], ''),
    ('quadrant_640x480.gif', 640, 480, [], ''),
    ('quadrant_7x16.gif', 7, 16, [], ''),
    ('quadrant_110x110_interlaced.gif', 110, 110, ['-interlace', 'GIF'], ''),
    ('quadrant_110x110_87a.gif', 110, 110, [], 'GIF87:'),
]


def pattern(width, height):
    right, bottom = width // 2 - 1, height // 2 - 1
    return ['-size', f'{width}x{height}', f'xc:{BLUE}', '-fill', RED, '-draw', f'rectangle 0,0 {right},{bottom}']


def convert(args, path, prefix=''):
    subprocess.run(['convert', *args, '-strip', '-quality', '95', '-units', 'PixelsPerInch', '-density', '96',
                    prefix + str(path)], check=True)


def lzw_data(code_size, indices):
    """One code a pixel, least significant bit first, with a clear code whenever the next
    code would be wider than the first (never at code size 11, whose codes are 12 bits)."""
    clear = 1 << code_size
    state = {'bits': 0, 'count': 0, 'running': clear + 2, 'width': code_size + 1}
    out = bytearray()

    def put(code):
        state['bits'] |= code << state['count']
        state['count'] += state['width']
        while state['count'] >= 8:
            out.append(state['bits'] & 0xFF)
            state['bits'] >>= 8
            state['count'] -= 8
        if state['running'] < 4097:
            state['running'] += 1
            if state['running'] > 1 << state['width'] and state['width'] < 12:
                state['width'] += 1
        if code == clear:
            state['running'], state['width'] = clear + 2, code_size + 1

    put(clear)
    for index in indices:
        if state['width'] > code_size + 1:
            put(clear)
        put(index)
    put(clear + 1)
    if state['count']:
        out.append(state['bits'] & 0xFF)
    return bytes(out)


def sub_blocks(data):
    out = bytearray()
    for at in range(0, len(data), 255):
        out.append(len(data[at:at + 255]))
        out += data[at:at + 255]
    return bytes(out + b'\0')


def gif_frame(left, top, width, height, data, code_size):
    return b'\x2c' + struct.pack('<HHHHB', left, top, width, height, 0) + bytes([code_size]) + sub_blocks(data)


# Red, blue, green, yellow.
COLOURS = bytes([255, 0, 0, 0, 0, 255, 0, 255, 0, 255, 255, 0])


def gif_file(frames):
    return b'GIF89a' + struct.pack('<HHBBB', 64, 64, 0xF1, 0, 0) + COLOURS + b''.join(frames) + b'\x3b'


def unusual_gifs():
    quadrant = [0 if x < 32 and y < 32 else 1 for y in range(64) for x in range(64)]
    first = gif_frame(0, 0, 64, 64, lzw_data(2, quadrant), 2)
    return {
        'later_frame_past_screen.gif': gif_file([first, gif_frame(32, 32, 64, 64, lzw_data(2, [2] * 4096), 2)]),
        'later_frame_cut_short.gif': gif_file([first, gif_frame(0, 0, 64, 64, lzw_data(2, [3] * 100), 2)]),
        'code_size_11.gif': gif_file([gif_frame(0, 0, 64, 64, lzw_data(11, quadrant), 11)]),
    }


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for name, width, height, options, prefix in PICTURES:
        convert(pattern(width, height) + options, out / name, prefix)
    convert(pattern(110, 110) + ['-fill', GREEN, '-draw', 'rectangle 55,55 109,109', '-transparent', GREEN],
            out / 'quadrant_110x110_transparent.gif')
    convert(['-delay', '20', '(', *pattern(110, 110), ')', '(', '-size', '110x110', f'xc:{GREEN}', ')',
             '-loop', '0'], out / 'quadrant_110x110_animated.gif')
    for name, data in unusual_gifs().items():
        (out / name).write_bytes(data)
        subprocess.run(['convert', f'{out / name}[0]', '-type', 'TrueColor', f'BMP3:{out / name}.bmp'], check=True)


if __name__ == '__main__':
    main()
