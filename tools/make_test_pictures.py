#!/usr/bin/env python3
"""Makes the small GIF and JPEG files that the picture-loading tests decode.

Each picture is blue with a red top-left quadrant, so that a test can tell an upright, whole
picture from a mirrored, flipped or partial one. The sizes are chosen for the decoder's
HIMETRIC extents (26.46 units a pixel at 96 dpi): 110 px gives 2910, 320 px gives 8467, 640 px
gives 16933 and 480 px gives 12700.

usage: make_test_pictures.py OUTDIR
"""
import subprocess
import sys
from pathlib import Path

RED, BLUE = '#FF0000', '#0000FF'

# (file name, width, height)
PICTURES = [
    ('quadrant_110x110.gif', 110, 110),
    ('quadrant_110x110.jpg', 110, 110),
    ('quadrant_320x8.gif', 320, 8),
    ('quadrant_640x480.gif', 640, 480),
    ('quadrant_7x16.gif', 7, 16),
]


def make(path, width, height):
    right, bottom = width // 2 - 1, height // 2 - 1
    subprocess.run(['convert', '-size', f'{width}x{height}', f'xc:{BLUE}', '-fill', RED,
                    '-draw', f'rectangle 0,0 {right},{bottom}',
                    '-strip', '-quality', '95', '-units', 'PixelsPerInch', '-density', '96', str(path)],
                   check=True)


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for name, width, height in PICTURES:
        make(out / name, width, height)


if __name__ == '__main__':
    main()
