"""The clock's layout on this run's screen: the frame is laid out for a 110 x 110 client at
96 DPI and drawn larger on a screen of more DPI, every position and size scaled as the
program scales them (the client by the DPI, what is drawn in it by the client's width)."""
from .facts import BUTTON_AT, BUTTON_SIZE, DESIGN_CAPTION_POINT, DESIGN_CLIENT, DESIGN_DPI, DESIGN_TIME_TEXT
from .screen import close_to, screen_dpi


def mul_div(a, b, c):
    """The platform's MulDiv: a * b / c, rounded to the nearest, halves away from zero."""
    n = a * b
    q = (abs(n) * 2 + c) // (2 * c)
    return q if n >= 0 else -q


DPI = screen_dpi()
# The client's width and height here.
CLIENT_SIZE = tuple(mul_div(v, DPI, DESIGN_DPI) for v in DESIGN_CLIENT)


def in_frame(design_value, axis=0):
    """A length or client coordinate of the 96-DPI layout (across, or down for axis 1) in the
    frame drawn here."""
    return mul_div(design_value, CLIENT_SIZE[axis], DESIGN_CLIENT[axis])


def at(x, y):
    """A client point of the 96-DPI layout, on this screen."""
    return in_frame(x), in_frame(y, 1)


def scaled_rect(left, top, right, bottom):
    """A client rectangle of the 96-DPI layout (right and bottom outside it), on this screen."""
    return (*at(left, top), *at(right, bottom))


# The push button as it is drawn and hit here: its corner and its size each scaled.
BUTTON_RECT = (*at(*BUTTON_AT), in_frame(BUTTON_AT[0]) + in_frame(BUTTON_SIZE[0]),
               in_frame(BUTTON_AT[1], 1) + in_frame(BUTTON_SIZE[1], 1))
BUTTON_POINT = ((BUTTON_RECT[0] + BUTTON_RECT[2]) // 2, (BUTTON_RECT[1] + BUTTON_RECT[3]) // 2)
# Its own edges, left, top and right (the column just past it), which answer as the caption
# does, and its corners just inside them, which are the button's.
BUTTON_EDGE_POINTS = [(BUTTON_RECT[0], at(0, 95)[1]), (at(95, 0)[0], BUTTON_RECT[1]), (BUTTON_RECT[2], at(0, 95)[1])]
BUTTON_INSIDE_POINTS = [(BUTTON_RECT[0] + 1, BUTTON_RECT[1] + 1), (BUTTON_RECT[2] - 1, BUTTON_RECT[3] - 1)]
CAPTION_POINT = at(*DESIGN_CAPTION_POINT)
TIME_TEXT = scaled_rect(*DESIGN_TIME_TEXT)


def client_rect(origin):
    """The client area on the screen, from its origin (for a crop or a region)."""
    return origin[0], origin[1], origin[0] + CLIENT_SIZE[0], origin[1] + CLIENT_SIZE[1]


def _sources(drawn_at, drawn, size):
    """The pixels of a line of `size` that a nearest-pixel stretch to `drawn` may show at
    `drawn_at`: those the drawn pixel covers. At 1:1 only its own."""
    return range(max(0, drawn_at * size // drawn), min(size, -(-(drawn_at + 1) * size // drawn)))


def unstretched(seen, source, size, drawn, points):
    """The points of a picture stretched without blending (COLORONCOLOR) from its size to
    `drawn` whose colour is none of the source pixels they may show: seen(x, y) and
    source(x, y) give the colours at drawn and source points. At the same size each drawn
    pixel must be its own source pixel."""
    return [(x, y) for x, y in points
            if seen(x, y) not in {source(sx, sy) for sy in _sources(y, drawn[1], size[1])
                                  for sx in _sources(x, drawn[0], size[0])}]


def button_problem(seen, source):
    """What is wrong with the push button on the screen, or None: seen(x, y) gives the client's
    colours, source(x, y) those of the button's picture. At its own size the picture is copied
    pixel for pixel; larger it is enlarged smoothly, blended along the label's strokes, so
    most of its pixels lie near the picture's nearest one (the raised and the pressed picture
    differ in half of theirs)."""
    left, top, right, bottom = BUTTON_RECT
    width, height = right - left, bottom - top
    if (width, height) == BUTTON_SIZE:
        wrong = [(x, y) for y in range(height) for x in range(width) if seen(left + x, top + y) != source(x, y)]
        return f'pixels {wrong} differ' if wrong else None
    near = sum(close_to(seen(left + x, top + y), source(x * BUTTON_SIZE[0] // width, y * BUTTON_SIZE[1] // height), 60)
               for y in range(height) for x in range(width))
    return None if near > width * height * 6 // 10 else f'{near} of {width * height} pixels near the picture'
