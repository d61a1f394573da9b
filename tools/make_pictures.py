#!/usr/bin/env python3
"""Draws the clock's pictures: the icon, the two push-button bitmaps and the default
background. Everything is computed here, so the build needs no image files of its own.

usage: make_pictures.py OUTDIR
"""
import math
import struct
import sys
from pathlib import Path

# The 16 colours of the standard VGA palette, as (r, g, b).
VGA16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
    (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
    (255, 0, 255), (0, 255, 255), (255, 255, 255),
]


def bmp_info_header(width, height, bits, image_size, colours):
    return struct.pack('<IiiHHIIiiII', 40, width, height, 1, bits, 0, image_size, 0, 0, colours, 0)


def palette_bytes(palette, entries):
    padded = list(palette) + [(0, 0, 0)] * (entries - len(palette))
    return b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in padded)


def packed_rows(indices, width, height, bits):
    """Bottom-up rows of palette indices at 4 or 8 bits, each padded to 4 bytes."""
    out = bytearray()
    for y in range(height - 1, -1, -1):
        row = indices[y * width:(y + 1) * width]
        if bits == 8:
            data = bytes(row)
        else:
            data = bytes((row[i] << 4) | (row[i + 1] if i + 1 < width else 0) for i in range(0, width, 2))
        out += data + b'\0' * ((-len(data)) % 4)
    return bytes(out)


def bmp_file(info_and_bits):
    offset_of_bits = 14 + info_and_bits[1]
    body = info_and_bits[0]
    return struct.pack('<2sIHHI', b'BM', 14 + len(body), 0, 0, offset_of_bits) + body


def indexed_bmp(indices, width, height, palette, entries=256):
    bits = packed_rows(indices, width, height, 8)
    header = bmp_info_header(width, height, 8, len(bits), entries) + palette_bytes(palette, entries)
    return bmp_file((header + bits, len(header)))


def rgb_bmp(pixels, width, height):
    out = bytearray()
    for y in range(height - 1, -1, -1):
        row = b''.join(struct.pack('<BBB', b, g, r) for r, g, b in pixels[y * width:(y + 1) * width])
        out += row + b'\0' * ((-len(row)) % 4)
    header = bmp_info_header(width, height, 24, len(out), 0)
    return bmp_file((header + bytes(out), len(header)))


# --- icon -------------------------------------------------------------------------------

def clock_icon_pixels(size=32):
    """A round clock face at ten past ten; None where the icon is transparent."""
    c = (size - 1) / 2.0
    pixels = []
    hands = [(-60.0, 0.50, 1.6, (0, 0, 0)), (60.0, 0.72, 1.2, (0, 0, 0)), (150.0, 0.80, 0.6, (255, 0, 0))]
    for y in range(size):
        for x in range(size):
            dx, dy = x - c, y - c
            r = math.hypot(dx, dy)
            if r > 15.5:
                pixels.append(None)
                continue
            colour = (0, 0, 128) if r > 13.6 else (255, 255, 255)
            if r <= 13.6:
                angle = math.degrees(math.atan2(dx, -dy)) % 360
                if r > 11.2 and min(angle % 30, 30 - angle % 30) < 4.5:
                    colour = (0, 0, 128)
                for degrees, length, thickness, hand_colour in hands:
                    a = math.radians(degrees)
                    ux, uy = math.sin(a), -math.cos(a)
                    along = dx * ux + dy * uy
                    across = abs(-dx * uy + dy * ux)
                    if -1.0 <= along <= length * 13.6 and across <= thickness:
                        colour = hand_colour
                if r < 1.8:
                    colour = (128, 0, 0)
            pixels.append(colour)
    return pixels


def nearest(palette, colour):
    return min(range(len(palette)), key=lambda i: sum((a - b) ** 2 for a, b in zip(palette[i], colour)))


def icon_image(pixels, size, bits):
    if bits == 4:
        palette, entries = VGA16, 16
    else:
        palette = VGA16 + sorted(set(p for p in pixels if p is not None) - set(VGA16))
        entries = 256
    indices = [0 if p is None else nearest(palette, p) for p in pixels]
    xor = packed_rows(indices, size, size, bits)
    mask = bytearray()
    for y in range(size - 1, -1, -1):
        row = 0
        for x in range(size):
            row = (row << 1) | (1 if pixels[y * size + x] is None else 0)
        mask += row.to_bytes(size // 8, 'big') + b'\0' * ((-(size // 8)) % 4)
    header = bmp_info_header(size, size * 2, bits, len(xor) + len(mask), 0)
    return header + palette_bytes(palette, entries) + xor + bytes(mask), entries


def clock_icon():
    pixels = clock_icon_pixels()
    images = [icon_image(pixels, 32, 4), icon_image(pixels, 32, 8)]
    directory = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b''
    for data, colours in images:
        bits = 4 if colours == 16 else 8
        entries += struct.pack('<BBBBHHII', 32, 32, colours % 256, 0, 1, bits, len(data), offset)
        offset += len(data)
    return directory + entries + b''.join(data for data, _ in images)


# --- push button ------------------------------------------------------------------------

BUTTON_W, BUTTON_H = 28, 18
FACE = (104, 247, 182)
FACE_DARK = (64, 176, 120)
LABEL = (24, 48, 40)
GREY, DARK_GREY, WHITE, BLACK = (160, 160, 160), (80, 80, 80), (255, 255, 255), (0, 0, 0)

# A 7-row alphabet for the label; M needs five columns to read as M and not as H.
GLYPHS = {
    'T': ['#####', '..#..', '..#..', '..#..', '..#..', '..#..', '..#..'],
    'I': ['###', '.#.', '.#.', '.#.', '.#.', '.#.', '###'],
    'M': ['#...#', '##.##', '#.#.#', '#.#.#', '#...#', '#...#', '#...#'],
    'E': ['####', '#...', '#...', '###.', '#...', '#...', '####'],
}
LABEL_TEXT = 'TIME'
GLYPH_GAP = 1


def button_pixels(pressed):
    p = [[FACE] * BUTTON_W for _ in range(BUTTON_H)]
    last_x, last_y = BUTTON_W - 1, BUTTON_H - 1
    if pressed:
        for x in range(BUTTON_W):
            p[0][x] = BLACK
            p[last_y][x] = WHITE
        for y in range(BUTTON_H):
            p[y][0] = BLACK
            p[y][last_x] = WHITE
        for x in range(1, last_x):
            p[1][x] = FACE_DARK
    else:
        for x in range(BUTTON_W):
            p[0][x] = GREY
            p[last_y][x] = BLACK
        for y in range(BUTTON_H):
            p[y][0] = GREY
            p[y][last_x] = BLACK
        for x in range(1, last_x):
            p[1][x] = WHITE
            p[last_y - 1][x] = DARK_GREY
        for y in range(1, last_y):
            p[y][1] = WHITE
            p[y][last_x - 1] = DARK_GREY
        p[last_y - 1][1] = DARK_GREY
    shift = 1 if pressed else 0
    glyphs = [GLYPHS[ch] for ch in LABEL_TEXT]
    label_w = sum(len(g[0]) for g in glyphs) + GLYPH_GAP * (len(glyphs) - 1)
    label_h = len(glyphs[0])
    left = (BUTTON_W - label_w) // 2 + shift
    top = (BUTTON_H - label_h) // 2 + shift
    for glyph in glyphs:
        for gy, line in enumerate(glyph):
            for gx, bit in enumerate(line):
                if bit == '#':
                    p[top + gy][left + gx] = LABEL
        left += len(glyph[0]) + GLYPH_GAP
    return [c for row in p for c in row]


def button_bitmap(pressed):
    palette = [BLACK, WHITE, GREY, DARK_GREY, FACE, FACE_DARK, LABEL]
    return indexed_bmp([palette.index(c) for c in button_pixels(pressed)], BUTTON_W, BUTTON_H, palette)


# --- default background -----------------------------------------------------------------

def background(size=110):
    """A dark slate dial with a faint ring, so that the white, pale cyan and azure texts and
    the coloured hands all stand out."""
    pixels = []
    c = (size - 1) / 2.0
    for y in range(size):
        for x in range(size):
            r = math.hypot(x - c, y - c) / c
            t = y / (size - 1)
            base = (int(34 + 10 * t), int(38 + 6 * t), int(48 - 8 * t))
            shade = max(0.55, 1.0 - 0.35 * r * r)
            colour = tuple(int(v * shade) for v in base)
            if 0.90 < r < 0.94:
                colour = tuple(min(255, v + 18) for v in colour)
            pixels.append(colour)
    return rgb_bmp(pixels, size, size)


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    (out / 'clock.ico').write_bytes(clock_icon())
    (out / 'button_raised.bmp').write_bytes(button_bitmap(False))
    (out / 'button_pressed.bmp').write_bytes(button_bitmap(True))
    (out / 'bgimage.bmp').write_bytes(background())


if __name__ == '__main__':
    main()
