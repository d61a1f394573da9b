"""What the tests know about the clock: where its build puts things, and the facts the program
names once in its own sources (its resource ids, its message, its limits, its layout), read
from there so that no test writes them again."""
import ast
import operator
import os
import re
from pathlib import Path

ROOT = Path(__file__).resolve().parents[3]
BUILD = Path(os.environ.get('VELQUIN_BUILD', ROOT / 'build'))
RUN_DIR = BUILD / 'run'
PICTURES = BUILD / 'pictures'
PROBE = BUILD / 'tests' / 'probe' / 'velquin_probe.exe'
# The prefix setting of this run (scripts/wine-env.sh), if any, and the lane (scripts/lane.sh):
# screenshots go apart by both, so that lanes side by side never write the same file.
SETTING = os.environ.get('VELQUIN_SETTING', '')
LANE = os.environ.get('VELQUIN_LANE', '')
ARTIFACTS = BUILD / ('test-artifacts' + (f'-{SETTING}' if SETTING else '')) / LANE
# The version as the build sets it, once, in the top-level CMakeLists.txt.
VERSION = re.search(r'^project\(Velquin VERSION ([0-9.]+)', (ROOT / 'CMakeLists.txt').read_text(), re.M).group(1)
RELEASE_ZIP = BUILD / f'VELQUIN-{VERSION}.zip'


def _source(path):
    return (ROOT / path).read_text(encoding='utf-8')


def _constant(path, name, known=None):
    """An integer constant of a header (`name = 64 * 1024 * 1024;`), its arithmetic worked out;
    names in it are those of `known`."""
    match = re.search(rf'\b{name}\s*=\s*([^;]+);', _source(path))
    if not match:
        raise AssertionError(f'no {name} in {path}')
    operators = {ast.Add: operator.add, ast.Sub: operator.sub, ast.Mult: operator.mul, ast.LShift: operator.lshift}

    def value(node):
        if isinstance(node, ast.Constant) and isinstance(node.value, int):
            return node.value
        if isinstance(node, ast.Name) and node.id in (known or {}):
            return known[node.id]
        if isinstance(node, ast.BinOp) and type(node.op) in operators:
            return operators[type(node.op)](value(node.left), value(node.right))
        raise AssertionError(f'{name} in {path} is not plain arithmetic: {match.group(1)}')
    # Qualified names lose their qualifiers, and a typed literal (`std::uint64_t{1}`) is its value.
    text = re.sub(r'\b\w+\{(\d+)\}', r'\1', re.sub(r'\b\w+::', '', match.group(1)))
    return value(ast.parse(text.strip(), mode='eval').body)


# The resource ids, by their names in resources/resource_ids.h.
IDS = {name: int(value) for name, value in
       re.findall(r'^#define\s+(\w+)\s+(\d+)\s*$', _source('resources/resource_ids.h'), re.M)}
CHOOSE_BACKGROUND_COMMAND = IDS['IDC_CHOOSE_BACKGROUND']
CLOCK_TYPE_COMMAND = IDS['IDC_TOGGLE_CLOCK_TYPE']
TOP_MOST_COMMAND = IDS['IDC_TOGGLE_TOP_MOST']
EXIT_COMMAND = IDS['IDC_EXIT']
TITLE_BAR_COMMAND = IDS['IDC_TOGGLE_TITLE_BAR']
CHOOSE_FONT_COMMAND = IDS['IDC_CHOOSE_FONT']


def _message(name):
    """A message of app/messages.h, a C string of Shift-JIS bytes, as text."""
    match = re.search(rf'\b{name}\s*=\s*((?:\s*"[^"]*")+)\s*;', _source('app/messages.h'))
    if not match:
        raise AssertionError(f'no message {name} in app/messages.h')
    literal = ''.join(re.findall(r'"([^"]*)"', match.group(1)))
    data = re.sub(rb'\\x([0-9A-Fa-f]{2})', lambda m: bytes((int(m.group(1), 16),)), literal.encode('ascii'))
    return data.decode('cp932')


# The one message the user sees: a picture that cannot be read.
UNREADABLE = _message('unreadablePicture')

# The limits: the largest picture file, and the path buffer (its terminator included).
MAX_PICTURE_FILE = _constant('render/picture/limits.h', 'maxFileBytes')
# The most bytes the pixels of a picture may take, held at 24 bits a pixel.
MAX_PICTURE_PIXEL_BYTES = _constant('render/picture/limits.h', 'maxPixelBytes', {'maxFileBytes': MAX_PICTURE_FILE})
# The most pixels a picture given to the decoder may declare.
MAX_DECODED_PIXELS = _constant('render/picture/limits.h', 'maxDecodedPixels')
FILE_LIMIT = _constant('settings/reg_key.h', 'pathBufferSize')

# The clock's window, as the platform finds it.
_string = lambda name: re.search(rf'\b{name}\s*=\s*"([^"]*)"', _source('app/clock_app.h')).group(1)
CLOCK_CLASS, CLOCK_TITLE = _string('className'), _string('title')

# The window's layout at 96 DPI: the client area and the push button at its corner, 28 x 18.
# A screen of more DPI draws the same frame larger (scale.py gives it on this run's screen).
DESIGN_DPI = _constant('common/display_scale.h', 'designDpi')
DESIGN_FRAME = _constant('common/display_scale.h', 'designFrameSize')
DESIGN_CLIENT = tuple(_constant('app/clock_app.h', name, {'designFrameSize': DESIGN_FRAME})
                      for name in ('clientWidth', 'clientHeight'))
_button = re.search(r'\bbuttonPosition\s*\{\s*(\d+)\s*,\s*(\d+)\s*\}', _source('app/clock_app.h'))
BUTTON_AT = (int(_button.group(1)), int(_button.group(2)))
BUTTON_SIZE = (28, 18)
# A client point of the caption area (outside the button), and the digital face's time text.
DESIGN_CAPTION_POINT = (30, 50)
DESIGN_TIME_TEXT = (8, 92, 80, 108)
# Where the pointer rests when it must be out of the way.
PARKED_POINTER = (1000, 750)

# The platform's window classes of menus and dialogs.
MENU_CLASS, DIALOG_CLASS = '#32768', '#32770'

HTCLIENT, HTCAPTION = 1, 2
WM_CLOSE, WM_COMMAND, WM_KEYDOWN = 0x0010, 0x0111, 0x0100

# What the window holds, by the window-style table.
WS_VISIBLE, WS_BORDER, WS_DLGFRAME = 0x10000000, 0x00800000, 0x00400000
WS_CAPTION = WS_BORDER | WS_DLGFRAME
WS_SYSMENU, WS_MINIMIZEBOX, WS_THICKFRAME, WS_MAXIMIZEBOX = 0x00080000, 0x00020000, 0x00040000, 0x00010000
WS_EX_CLIENTEDGE, WS_EX_TOPMOST = 0x00000200, 0x00000008

# Registry value types.
REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_DWORD_BIG_ENDIAN, REG_MULTI_SZ, REG_QWORD = 1, 2, 3, 4, 5, 7, 11
