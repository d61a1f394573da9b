"""Makes the ZIP a Windows user downloads: the program, its voice clips, the default background
and a short read-me, all at the top of the archive.

    make_release_zip.py VERSION VELQUIN_EXE BGIMAGE_BMP SOUND_FOLDER README_TXT OUT_ZIP

The read-me says which version it comes with: VERSION (the build's) takes the place of each
@VERSION@ in it. It goes in as UTF-8 with a byte-order mark and CRLF line ends, which Notepad
shows right.

Names are stored in Shift-JIS (code page 932) without the UTF-8 flag: Explorer's ZIP folders
read names in the system's code page and ignore that flag, so on Japanese Windows from XP to 11
the clips come out under the very names the clock opens. Each entry also carries the Info-ZIP
Unicode Path extra field with its name in UTF-8, which 7-Zip and Info-ZIP's unzip read on any
system. The archive is written here rather than with zipfile, which has no way to store names
in a code page.
"""
import struct
import sys
import zlib
from pathlib import Path

NAME_CODE_PAGE = 'cp932'
# A fixed date for every entry, 2024-01-01 00:00 in MS-DOS form: the same inputs give the same
# archive.
DOS_DATE = (2024 - 1980) << 9 | 1 << 5 | 1
DOS_TIME = 0
# Made on and for MS-DOS-style systems (host 0), ZIP version 2.0, deflated.
VERSION = 20
DEFLATED = 8
FILE_ATTRIBUTES = 0x20  # FILE_ATTRIBUTE_ARCHIVE, as Windows marks a file it writes
UNICODE_PATH_FIELD = 0x7075
VERSION_PLACE = '@VERSION@'


def unicode_path_field(stored_name, name):
    """Info-ZIP's Unicode Path extra field: version 1, the CRC-32 of the stored name it stands
    for, and the name in UTF-8."""
    utf8 = name.encode('utf-8')
    return struct.pack('<HHBI', UNICODE_PATH_FIELD, 5 + len(utf8), 1, zlib.crc32(stored_name)) + utf8


class ZipWriter:
    def __init__(self, out):
        self.out = out
        self.central = []

    def add(self, name, data):
        stored_name = name.encode(NAME_CODE_PAGE)
        extra = b'' if name.isascii() else unicode_path_field(stored_name, name)
        packer = zlib.compressobj(zlib.Z_DEFAULT_COMPRESSION, zlib.DEFLATED, -15)
        packed = packer.compress(data) + packer.flush()
        crc = zlib.crc32(data)
        common = struct.pack('<HHHHIIIHH', 0, DEFLATED, DOS_TIME, DOS_DATE, crc, len(packed), len(data),
                             len(stored_name), len(extra))
        offset = self.out.tell()
        self.out.write(b'PK\3\4' + struct.pack('<H', VERSION) + common + stored_name + extra + packed)
        self.central.append(b'PK\1\2' + struct.pack('<HH', VERSION, VERSION) + common
                            + struct.pack('<HHHII', 0, 0, 0, FILE_ATTRIBUTES, offset) + stored_name + extra)

    def finish(self):
        start = self.out.tell()
        for header in self.central:
            self.out.write(header)
        size = self.out.tell() - start
        self.out.write(b'PK\5\6' + struct.pack('<HHHHIIH', 0, 0, len(self.central), len(self.central), size, start, 0))


def main(version, exe, background, sound, readme, out):
    out = Path(out)
    text = Path(readme).read_text(encoding='utf-8')
    if VERSION_PLACE not in text:
        sys.exit(f'{readme} does not say where its version goes ({VERSION_PLACE})')
    text = text.replace(VERSION_PLACE, version).replace('\r\n', '\n').replace('\n', '\r\n')
    clips = sorted(Path(sound).glob('*.wav'))
    if not clips:
        sys.exit(f'no voice clips in {sound}')
    partial = out.with_suffix('.zip.part')
    with open(partial, 'wb') as stream:
        archive = ZipWriter(stream)
        archive.add('VELQUIN.exe', Path(exe).read_bytes())
        archive.add('bgimage.bmp', Path(background).read_bytes())
        archive.add('README.txt', b'\xef\xbb\xbf' + text.encode('utf-8'))
        for clip in clips:
            archive.add(f'sound/{clip.name}', clip.read_bytes())
        archive.finish()
    partial.replace(out)


if __name__ == '__main__':
    main(*sys.argv[1:])
