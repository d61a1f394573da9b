"""The ZIP a Windows user downloads: what it holds, its names as Explorer on Japanese Windows
reads them (Shift-JIS) and as Info-ZIP's unzip does (the Unicode Path field), and a clock that
runs from a folder it was unpacked into: it starts, speaks its greeting and closes with exit
code 0."""
import os
import shutil
import struct
import subprocess
import tempfile
import unittest
import zipfile
import zlib
from pathlib import Path

from clockrig import RELEASE_ZIP, RUN_DIR, VERSION, LocalClock, VoiceTestCase, greeting_clips

SETTINGS_KEY = 'HKEY_CURRENT_USER\\Software\\LumerinStudio\\Velquin'
CLIP_COUNT, CLIP_FIELD_SIZE = 157, 80
UTF8_FLAG = 0x800
UNICODE_PATH_FIELD = 0x7075


def clip_table():
    """The clip names as the program carries and opens them, Shift-JIS bytes after "sound\\":
    a run of NUL-padded fixed-size fields in the shipped program."""
    data = (RUN_DIR / 'VELQUIN.exe').read_bytes()
    at = data.find(b'sound\\')
    while at >= 0:
        fields = [data[at + CLIP_FIELD_SIZE * i:at + CLIP_FIELD_SIZE * (i + 1)] for i in range(CLIP_COUNT)]
        if all(field.startswith(b'sound\\') for field in fields):
            return [field.rstrip(b'\0')[len(b'sound\\'):] for field in fields]
        at = data.find(b'sound\\', at + 1)
    raise AssertionError('no clip table in the program')


def stored_entries(data):
    """Each entry as stored: its flags, and its name bytes and extra field in the central
    directory and in its local header."""
    end = data.rindex(b'PK\5\6')
    count, _, at = struct.unpack_from('<HII', data, end + 10)
    entries = []
    for _ in range(count):
        flags = struct.unpack_from('<H', data, at + 8)[0]
        name_size, extra_size, comment_size = struct.unpack_from('<HHH', data, at + 28)
        local = struct.unpack_from('<I', data, at + 42)[0]
        name = data[at + 46:at + 46 + name_size]
        extra = data[at + 46 + name_size:at + 46 + name_size + extra_size]
        local_name_size, local_extra_size = struct.unpack_from('<HH', data, local + 26)
        local_name = data[local + 30:local + 30 + local_name_size]
        local_extra = data[local + 30 + local_name_size:local + 30 + local_name_size + local_extra_size]
        entries.append((flags, name, extra, local_name, local_extra))
        at += 46 + name_size + extra_size + comment_size
    return entries


def extra_fields(extra):
    fields = []
    while extra:
        tag, size = struct.unpack_from('<HH', extra)
        fields.append((tag, extra[4:4 + size]))
        extra = extra[4 + size:]
    return fields


def unzip(folder):
    """Unpacks the ZIP with Info-ZIP's unzip, as a Debian user with a UTF-8 locale would."""
    out = subprocess.run(['unzip', '-q', str(RELEASE_ZIP), '-d', str(folder)], capture_output=True, timeout=60,
                         env=dict(os.environ, LC_ALL='C.UTF-8'))
    if out.returncode != 0:
        raise AssertionError(f'unzip failed: {out.stdout!r} {out.stderr!r}')


class ReleaseZip(VoiceTestCase):
    def setUp(self):
        super().setUp()
        self.assertTrue(RELEASE_ZIP.is_file(), f'{RELEASE_ZIP} was not made by the build')
        self.archive = zipfile.ZipFile(RELEASE_ZIP, metadata_encoding='cp932')
        self.addCleanup(self.archive.close)
        self.clips = [name.decode('cp932') for name in clip_table()]

    def unpacked(self):
        folder = Path(tempfile.mkdtemp(prefix='velquin-unpacked-'))
        self.addCleanup(shutil.rmtree, folder, True)
        unzip(folder)
        return folder

    def test_holds_the_program_its_clips_the_background_and_a_readme(self):
        names = set(self.archive.namelist())
        self.assertEqual(names, {'VELQUIN.exe', 'bgimage.bmp', 'README.txt'} | {f'sound/{c}' for c in self.clips})
        for name in ('VELQUIN.exe', 'bgimage.bmp', f'sound/{self.clips[0]}', f'sound/{self.clips[11]}'):
            self.assertEqual(self.archive.read(name), (RUN_DIR / name).read_bytes(), name)

    def test_names_are_shift_jis_without_the_utf8_flag_and_carry_their_utf8_form(self):
        # Explorer on Japanese Windows reads the stored bytes in code page 932 and ignores the
        # flag; unzip and 7-Zip take the Unicode Path field when its CRC matches those bytes.
        entries = stored_entries(RELEASE_ZIP.read_bytes())
        stored_clips = []
        for flags, name, extra, local_name, local_extra in entries:
            if name.startswith(b'sound/'):
                stored_clips.append(name[len(b'sound/'):])
            with self.subTest(name.decode('cp932')):
                self.assertFalse(flags & UTF8_FLAG)
                self.assertEqual((local_name, local_extra), (name, extra), 'the local header differs')
                unicode_paths = [body for tag, body in extra_fields(extra) if tag == UNICODE_PATH_FIELD]
                if name.isascii():
                    self.assertEqual(unicode_paths, [])
                    continue
                self.assertEqual(len(unicode_paths), 1)
                version, crc = struct.unpack_from('<BI', unicode_paths[0])
                self.assertEqual((version, crc), (1, zlib.crc32(name)))
                self.assertEqual(unicode_paths[0][5:].decode('utf-8'), name.decode('cp932'))
        # The very bytes the clock opens, Japanese and half-width katakana alike.
        self.assertEqual(sorted(stored_clips), sorted(clip_table()))

    def test_unzip_gives_the_clip_names(self):
        folder = self.unpacked()
        self.assertEqual(sorted(p.name for p in (folder / 'sound').iterdir()), sorted(self.clips))
        self.assertEqual(sorted(p.name for p in folder.iterdir()), ['README.txt', 'VELQUIN.exe', 'bgimage.bmp', 'sound'])

    def test_readme_is_text_notepad_reads_in_both_languages(self):
        data = self.archive.read('README.txt')
        self.assertTrue(data.startswith(b'\xef\xbb\xbf'), 'no UTF-8 byte-order mark')
        self.assertNotIn(b'\n', data.replace(b'\r\n', b''), 'a line ends without CR LF')
        text = data[3:].decode('utf-8')
        self.assertTrue(text.startswith(f'VELQUIN {VERSION} - '), text.splitlines()[0])
        self.assertNotIn('@VERSION@', text)
        for wanted in ('VELQUIN.exe', SETTINGS_KEY, 'How to start', '起動のしかた', '設定の保存場所', '動作環境',
                       'Windows XP SP3', 'Windows 11', 'ログオン時に起動', 'at log-on', 'shell:startup', '7-Zip',
                       # What the voice's licence asks of whoever passes the clips on.
                       'HTS voice "NIT ATR503 M001"', 'Nagoya Institute of Technology', 'CC BY 3.0',
                       'https://creativecommons.org/licenses/by/3.0/'):
            self.assertIn(wanted, text)

    def test_unpacked_clock_starts_greets_and_closes_with_code_0(self):
        folder = self.unpacked()
        # The afternoon's half hour, far from any full hour.
        local = LocalClock(14)
        clock = self.start_clock(folder=folder, tz=local.tz, home=self.home)
        greeting = greeting_clips(local.now())
        heard = self.wait_for_sound(self.sentence_size(folder, greeting))
        self.assert_heard(heard, folder, greeting)
        self.assertTrue(clock.running())
        self.assertEqual(clock.close(), 0)


if __name__ == '__main__':
    unittest.main()
