"""Picture files: one builder of BMPs (any size and depth, whatever a header should declare),
the readers of the BMPs the build draws, and pictures drawn by ImageMagick."""
import struct
import subprocess
from pathlib import Path


def bmp(width, height, bits=24, pixels=None):
    """A BMP file whose header declares width x height; pixels as given (default: a pattern
    filling them all), bottom row first."""
    stride = (width * bits + 31) // 32 * 4
    palette = b''.join(bytes((i, i, i, 0)) for i in range(1 << bits)) if bits <= 8 else b''
    offset = 14 + 40 + len(palette)
    if pixels is None:
        pixels = bytes((x * 7 + y * 3) & 0xFF for y in range(height) for x in range(stride))
    header = struct.pack('<2sIHHI', b'BM', offset + abs(stride) * height, 0, 0, offset)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, bits, 0, abs(stride) * height, 0, 0, 0, 0)
    return header + info + palette + pixels


def rle8(width, height, colour=(0x20, 0x60, 0xC0)):
    """A run-length BMP of one colour: a run of colour 1 and an end of line a row (runs of at
    most 255), then the end of the picture."""
    row = b''.join(bytes([min(255, width - x), 1]) for x in range(0, width, 255)) + b'\x00\x00'
    data = row * height + b'\x00\x01'
    palette = bytes(4) + bytes(colour[::-1]) + b'\x00' + bytes(4 * 254)
    offset = 14 + 40 + len(palette)
    return (struct.pack('<2sIHHI', b'BM', offset + len(data), 0, 0, offset)
            + struct.pack('<IiiHHIIiiII', 40, width, height, 1, 8, 1, len(data), 0, 0, 256, 0) + palette + data)


def bmp24_of(width, height, colour_at):
    """A bottom-up 24-bit BMP whose pixel (x, y), top row first, is colour_at(x, y) as (r, g, b)."""
    stride = (width * 3 + 3) // 4 * 4
    rows = []
    for y in reversed(range(height)):
        row = b''.join(bytes(colour_at(x, y)[::-1]) for x in range(width))
        rows.append(row.ljust(stride, b'\0'))
    return bmp(width, height, 24, b''.join(rows))


def read_bmp24(path):
    """(width, height, pixel(x, y) -> (r, g, b)) of a bottom-up 24-bit BMP."""
    data = Path(path).read_bytes()
    offset, = struct.unpack_from('<I', data, 10)
    width, height, _, bits = struct.unpack_from('<iiHH', data, 18)
    assert bits == 24 and height > 0, (bits, height)
    stride = (width * 3 + 3) // 4 * 4

    def pixel(x, y):
        i = offset + (height - 1 - y) * stride + 3 * x
        b, g, r = data[i:i + 3]
        return r, g, b
    return width, height, pixel


def bmp_pixels(path):
    """Rows of (r, g, b), top row first, of an uncompressed 8-bit bottom-up BMP."""
    data = Path(path).read_bytes()
    offset = struct.unpack_from('<I', data, 10)[0]
    header_size, width, height, _, bits = struct.unpack_from('<IiiHH', data, 14)
    assert bits == 8 and height > 0, (bits, height)
    colours = struct.unpack_from('<I', data, 14 + 32)[0] or 256
    table = [struct.unpack_from('<BBB', data, 14 + header_size + 4 * i)[::-1] for i in range(colours)]
    stride = (width + 3) // 4 * 4
    rows = []
    for y in range(height):
        row = data[offset + (height - 1 - y) * stride:][:width]
        rows.append([table[i] for i in row])
    return rows


def convert(args, path):
    """A picture drawn by ImageMagick's convert into path."""
    subprocess.run(['convert', *args, str(path)], check=True, timeout=60)
    return path


def jpeg_claiming(folder, width, height):
    """A small real JPEG whose frame header claims another size."""
    small = folder / 'claim-source.jpg'
    subprocess.run(['convert', '-size', '110x110', 'plasma:', '-quality', '90', str(small)], check=True, timeout=60)
    data = bytearray(small.read_bytes())
    at = 2
    while data[at + 1] not in (0xC0, 0xC1, 0xC2):
        at += 2 + struct.unpack_from('>H', data, at + 2)[0]
    struct.pack_into('>HH', data, at + 5, height, width)
    return bytes(data)
