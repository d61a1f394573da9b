#!/usr/bin/env python3
"""Makes the small GIF and JPEG files that the picture-loading tests decode.

Each picture is blue with a red top-left quadrant, so that a test can tell an upright, whole
picture from a mirrored, flipped or partial one. The GIF variants come from this encoder
rather than the tests' own: interlaced, GIF87a, with a transparent bottom-right quadrant, and
animated (the pattern first, then a green frame). The sizes are chosen for the decoder's
HIMETRIC extents (26.46 units a pixel at 96 dpi): 110 px gives 2910, 320 px gives 8467, 640 px
gives 16933 and 480 px gives 12700.

usage: make_test_pictures.py OUTDIR
"""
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


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for name, width, height, options, prefix in PICTURES:
        convert(pattern(width, height) + options, out / name, prefix)
    convert(pattern(110, 110) + ['-fill', GREEN, '-draw', 'rectangle 55,55 109,109', '-transparent', GREEN],
            out / 'quadrant_110x110_transparent.gif')
    convert(['-delay', '20', '(', *pattern(110, 110), ')', '(', '-size', '110x110', f'xc:{GREEN}', ')',
             '-loop', '0'], out / 'quadrant_110x110_animated.gif')


if __name__ == '__main__':
    main()
