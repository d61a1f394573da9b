"""Makes the ZIP a Windows user downloads: the program, its voice clips, the default background
and a short read-me, all at the top of the archive.

    make_release_zip.py VELQUIN_EXE BGIMAGE_BMP SOUND_FOLDER README_TXT OUT_ZIP

The read-me goes in as UTF-8 with a byte-order mark and CRLF line ends, which Notepad shows
right. Names are stored in UTF-8 with the archive's UTF-8 flag, so the Japanese clip names
come out right when Windows unpacks them.
"""
import sys
import zipfile
from pathlib import Path

# A fixed date for every entry: the same inputs give the same archive.
ENTRY_DATE = (2024, 1, 1, 0, 0, 0)


def add(archive, name, data):
    info = zipfile.ZipInfo(name, date_time=ENTRY_DATE)
    info.compress_type = zipfile.ZIP_DEFLATED
    info.external_attr = 0o644 << 16
    archive.writestr(info, data)


def main(exe, background, sound, readme, out):
    out = Path(out)
    text = Path(readme).read_text(encoding='utf-8').replace('\r\n', '\n').replace('\n', '\r\n')
    clips = sorted(Path(sound).glob('*.wav'))
    if not clips:
        sys.exit(f'no voice clips in {sound}')
    partial = out.with_suffix('.zip.part')
    with zipfile.ZipFile(partial, 'w') as archive:
        add(archive, 'VELQUIN.exe', Path(exe).read_bytes())
        add(archive, 'bgimage.bmp', Path(background).read_bytes())
        add(archive, 'README.txt', b'\xef\xbb\xbf' + text.encode('utf-8'))
        for clip in clips:
            add(archive, f'sound/{clip.name}', clip.read_bytes())
    partial.replace(out)


if __name__ == '__main__':
    main(*sys.argv[1:])
