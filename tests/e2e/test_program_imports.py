"""The shipped program, as it lies in the run folder and in the ZIP, read as a PE file: it
imports only functions that Windows XP SP3 exports (the lists in windows_xp_exports/), looks
up at run time only what XP exports or what it can do without (its table of those lookups,
common/late_imports.h, is read here), says
subsystem 4.0 for a 32-bit GUI, carries no debug sections, and says what it is in a version
resource that the platform reads."""
import re
import struct
import unittest
import zipfile
from pathlib import Path

from clockrig import RELEASE_ZIP, ROOT, RUN_DIR, VERSION, probe

EXPORT_LISTS = Path(__file__).resolve().parent / 'windows_xp_exports'
LATE_IMPORTS = ROOT / 'common' / 'late_imports.h'
IMAGE_FILE_MACHINE_I386 = 0x14C
PE32_MAGIC = 0x10B
IMAGE_SUBSYSTEM_WINDOWS_GUI = 2
IMPORT_DIRECTORY, DELAY_IMPORT_DIRECTORY = 1, 13
ORDINAL_FLAG = 0x80000000


class PeFile:
    """The headers, sections and import table of a 32-bit PE image."""

    def __init__(self, data):
        self.data = data
        pe = self.u32(0x3C)
        if data[pe:pe + 4] != b'PE\0\0':
            raise ValueError('not a PE image')
        (self.machine, count, _, symbols_at, symbol_count, optional_size,
         _) = struct.unpack_from('<HHIIIHH', data, pe + 4)
        self.symbol_table = (symbols_at, symbol_count)
        optional = pe + 24
        self.magic = self.u16(optional)
        self.subsystem_version = (self.u16(optional + 48), self.u16(optional + 50))
        self.subsystem = self.u16(optional + 68)
        directory_count = self.u32(optional + 92)
        self.directories = [struct.unpack_from('<II', data, optional + 96 + 8 * i) for i in range(directory_count)]
        self.sections = []
        for at in range(optional + optional_size, optional + optional_size + 40 * count, 40):
            name, size, address, raw_size, raw_at = struct.unpack_from('<8sIIII', data, at)
            self.sections.append((self.section_name(name.rstrip(b'\0')), address, max(size, raw_size), raw_at))

    def u16(self, at):
        return struct.unpack_from('<H', self.data, at)[0]

    def u32(self, at):
        return struct.unpack_from('<I', self.data, at)[0]

    def section_name(self, name):
        # Names longer than eight bytes are "/offset" into the string table after the symbols.
        if name.startswith(b'/') and name[1:].isdigit():
            symbols_at, symbol_count = self.symbol_table
            at = symbols_at + 18 * symbol_count + int(name[1:])
            name = self.data[at:self.data.index(b'\0', at)]
        return name.decode('latin-1')

    def offset(self, rva):
        for _, address, size, raw_at in self.sections:
            if address <= rva < address + size:
                return raw_at + rva - address
        raise ValueError(f'address {rva:#x} is in no section')

    def string(self, rva):
        at = self.offset(rva)
        return self.data[at:self.data.index(b'\0', at)].decode('latin-1')

    def imports(self):
        """(dll, function) pairs; a function imported by ordinal is its number."""
        table_rva, _ = self.directories[IMPORT_DIRECTORY]
        found = []
        at = self.offset(table_rva)
        while True:
            names_rva, _, _, dll_rva, addresses_rva = struct.unpack_from('<IIIII', self.data, at)
            if not (names_rva or dll_rva or addresses_rva):
                return found
            dll = self.string(dll_rva)
            thunk = self.offset(names_rva or addresses_rva)
            while (entry := self.u32(thunk)) != 0:
                found.append((dll, entry & 0xFFFF if entry & ORDINAL_FLAG else self.string(entry + 2)))
                thunk += 4
            at += 20


def read_export_lists():
    lists = {path.stem: set(path.read_text().split()) for path in EXPORT_LISTS.glob('*.txt')
             if path.stem != 'vista-and-later'}
    later = {tuple(line.split('\t')) for line in (EXPORT_LISTS / 'vista-and-later.txt').read_text().splitlines()}
    return lists, later


XP_EXPORTS, VISTA_AND_LATER = read_export_lists()


def outside_windows_xp(program):
    """Every import that Windows XP SP3 cannot give, named."""
    problems = []
    if program.directories[DELAY_IMPORT_DIRECTORY][0]:
        problems.append('a delay-load import table, which this check does not read')
    for dll, function in program.imports():
        stem = dll.lower().removesuffix('.dll')
        if stem not in XP_EXPORTS:
            problem = f'{dll}: a DLL outside the lists'
        elif isinstance(function, int):
            problem = f'{dll}: function number {function}, imported by ordinal'
        elif function in XP_EXPORTS[stem]:
            continue
        elif (f'{stem}.dll', function) in VISTA_AND_LATER:
            problem = f'{dll}!{function}: Windows Vista and later'
        else:
            problem = f'{dll}!{function}: not exported by Windows XP'
        if problem not in problems:
            problems.append(problem)
    return problems


def run_time_lookups(text):
    """(dll, function, needed) for each entry of the program's table of run-time lookups: a
    LateFunction must be there on Windows XP; the caller of a ResidentFunction copes without it."""
    libraries = dict(re.findall(r'^inline LateLibrary (\w+)\{"([^"]+)"\};$', text, re.M))
    found = [(libraries[library], function, True)
             for library, function in re.findall(r'^inline LateFunction<.+> \w+\{(\w+), "(\w+)"\};$', text, re.M)]
    found += [(dll, function, False) for dll, function in
              re.findall(r'^inline constexpr ResidentFunction \w+\{"([^"]+)", "(\w+)"\};$', text, re.M)]
    # An entry written another way would be missed: every one must have been read.
    entries = re.findall(r'^inline (?:constexpr )?(?:LateLibrary|LateFunction|ResidentFunction)\b', text, re.M)
    if len(entries) != len(libraries) + len(found):
        raise AssertionError(f'{LATE_IMPORTS.name}: {len(entries)} entries, {len(libraries) + len(found)} read')
    return found


def lookups_outside_windows_xp(lookups):
    """Every run-time lookup that Windows XP SP3 cannot answer and the program cannot do without."""
    problems = []
    for dll, function, needed in lookups:
        stem = dll.lower().removesuffix('.dll')
        later = (f'{stem}.dll', function) in VISTA_AND_LATER
        if stem not in XP_EXPORTS:
            problems.append(f'{dll}: a DLL outside the lists')
        elif function in XP_EXPORTS[stem] or (later and not needed):
            continue
        elif later:
            problems.append(f'{dll}!{function}: Windows Vista and later')
        else:
            problems.append(f'{dll}!{function}: not exported by Windows XP')
    return problems


def shipped_programs():
    with zipfile.ZipFile(RELEASE_ZIP) as archive:
        in_zip = archive.read('VELQUIN.exe')
    return {'run folder': (RUN_DIR / 'VELQUIN.exe').read_bytes(), 'ZIP': in_zip}


class ShippedProgram(unittest.TestCase):
    def test_imports_only_what_windows_xp_exports(self):
        for where, data in shipped_programs().items():
            with self.subTest(where):
                program = PeFile(data)
                imports = {(dll.lower(), function) for dll, function in program.imports()}
                # The platform calls the clock is made of: a table read wrongly would miss them.
                for call in [('kernel32.dll', 'EnterCriticalSection'), ('user32.dll', 'CreateWindowExA'),
                             ('gdi32.dll', 'StretchDIBits'), ('advapi32.dll', 'RegSetValueExW'),
                             ('kernel32.dll', 'ReadFile'), ('winmm.dll', 'PlaySoundW'),
                             ('msvcrt.dll', '_beginthreadex')]:
                    self.assertIn(call, imports)
                self.assertEqual(outside_windows_xp(program), [])

    def test_looks_up_at_run_time_only_what_windows_xp_exports_or_it_can_do_without(self):
        lookups = run_time_lookups(LATE_IMPORTS.read_text())
        late_dlls = {dll.lower() for dll, _, needed in lookups if needed}
        # The choosers' DLL and the picture decoder's; the runtime's GetThreadId, which XP lacks.
        self.assertEqual(late_dlls, {'comdlg32.dll', 'oleaut32.dll'})
        self.assertIn(('kernel32.dll', 'GetThreadId', False), lookups)
        self.assertEqual(lookups_outside_windows_xp(lookups), [])
        for where, data in shipped_programs().items():
            with self.subTest(where):
                imported = {dll.lower() for dll, _ in PeFile(data).imports()}
                self.assertEqual(imported & late_dlls, set(), 'loaded at the start after all')
                for dll, function, _ in lookups:
                    self.assertIn(dll.encode() + b'\0', data)
                    self.assertIn(function.encode() + b'\0', data)

    def test_the_lookup_check_names_each_lookup_windows_xp_cannot_answer(self):
        cases = [
            (('comdlg32.dll', 'ChooseFontX', True), ['comdlg32.dll!ChooseFontX: not exported by Windows XP']),
            (('kernel32.dll', 'GetThreadId', True), ['kernel32.dll!GetThreadId: Windows Vista and later']),
            (('kernel32.dll', 'GetThreadId', False), []),
            (('kernel32.dll', 'GetThreadIdX', False), ['kernel32.dll!GetThreadIdX: not exported by Windows XP']),
            (('dwmapi.dll', 'DwmFlush', True), ['dwmapi.dll: a DLL outside the lists']),
        ]
        for lookup, problems in cases:
            with self.subTest(lookup):
                self.assertEqual(lookups_outside_windows_xp([lookup]), problems)

    def test_is_a_32_bit_gui_program_for_subsystem_4_without_debug_sections(self):
        for where, data in shipped_programs().items():
            with self.subTest(where):
                program = PeFile(data)
                self.assertEqual((program.machine, program.magic), (IMAGE_FILE_MACHINE_I386, PE32_MAGIC))
                self.assertEqual(program.subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI)
                self.assertEqual(program.subsystem_version, (4, 0))
                names = [name for name, *_ in program.sections]
                self.assertIn('.text', names)
                self.assertEqual([n for n in names if n.startswith('.debug')], [])
                self.assertEqual(program.symbol_table, (0, 0), 'a symbol table is left in')

    def test_says_its_product_maker_and_version_as_explorer_reads_them(self):
        line = probe('version-info', RUN_DIR / 'VELQUIN.exe')[0]
        self.assertNotEqual(line, 'none', 'no version resource')
        info = dict(field.split('=', 1) for field in line.split('\t'))
        numbers = f'{VERSION}.0'
        self.assertEqual(info, {
            'signature': str(0xFEEF04BD), 'file': numbers, 'product': numbers, 'type': '1',  # VFT_APP
            'translation': '041104b0',  # Japanese, Unicode
            'CompanyName': 'LumerinStudio', 'FileDescription': 'VELQUIN talking desktop clock',
            'FileVersion': VERSION, 'InternalName': 'VELQUIN', 'OriginalFilename': 'VELQUIN.exe',
            'ProductName': 'VELQUIN', 'ProductVersion': VERSION})

    def test_the_check_names_each_import_windows_xp_lacks(self):
        # The shipped program with names changed in place, each to the same length or shorter.
        data = shipped_programs()['run folder']
        cases = [
            (b'DeleteCriticalSection\0', b'GetTickCount64\0', 'KERNEL32.dll!GetTickCount64: Windows Vista and later'),
            (b'StretchDIBits\0', b'StretchDIBitX\0', 'GDI32.dll!StretchDIBitX: not exported by Windows XP'),
            (b'WINMM.DLL\0', b'ntdll.dll\0', 'ntdll.dll: a DLL outside the lists'),
        ]
        for old, new, problem in cases:
            with self.subTest(problem):
                self.assertEqual(data.count(old), 1, old)
                changed = data.replace(old, new.ljust(len(old), b'\0'))
                self.assertEqual(outside_windows_xp(PeFile(changed)), [problem])


if __name__ == '__main__':
    unittest.main()
