"""What Grainpit's window should show, as plain data: the sizes, the
palette's colours, the drawn pointer, the open palette, the cell a position
addresses, and a screenshot of the client area to compare against them.
On a scaled screen the client is n x n device pixels for the 512 x 512 of
the frame; `centres` reads the frame back from it and `crisp` tells whether
it was enlarged by whole device pixels, with no smoothing.

Nothing here starts or talks to a program; the desktop window tests
(harness.py) and the browser tests both judge their screenshots
with these.
"""

import io

import PIL.Image

SIZE = 512  # client pixels per side
CELL = 8  # pixels per cell side

BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
GREY = (128, 128, 128)

# The palette's eight types, by index.
EMPTY, WALL, SAND, WATER, OIL, SALT, PLANT, FIRE = range(8)
COLOURS = [
    (0, 0, 0), (128, 128, 128), (255, 255, 0), (0, 64, 255),
    (192, 96, 32), (255, 255, 255), (0, 255, 0), (255, 64, 0),
]


def inside(x, y):
    return 0 <= x < SIZE and 0 <= y < SIZE


def rect(x, y, w, h, colour):
    """The pixels of a filled rectangle that fall inside the window."""
    return {(px, py): colour for px in range(x, x + w) for py in range(y, y + h) if inside(px, py)}


def pointer(x, y, fill):
    """The drawn pointer at (x, y): a 36-pixel right triangle, its edges
    white, its inside in the selected type's colour; clipped to the window."""
    pixels = {}
    for i in range(8):
        for j in range(8 - i):
            if inside(x + i, y + j):
                pixels[(x + i, y + j)] = WHITE if i == 0 or j == 0 or i + j == 7 else fill
    return pixels


def palette(mx, my):
    """The open palette anchored at (mx, my): a grey panel and one 12 x 8
    swatch per type, rows 0 to 7."""
    pixels = rect(mx - 18, my - 2, 16, 8 * 8 + 4, GREY)
    for k, colour in enumerate(COLOURS):
        pixels.update(rect(mx - 16, my + 8 * k, 12, 8, colour))
    return pixels


def cellof(x, y):
    """The cell a pointer position addresses (division toward zero), or None."""
    cx, cy = int(x / CELL), int(y / CELL)
    return (cx, cy) if 0 <= cx < 64 and 0 <= cy < 64 else None


# Positions at the field's four edges and corners, in the order of one
# drag that leaves the window and comes back, with the cell each addresses:
# division toward zero makes -7 to 7 the first column or row and 504 to 511
# the last, and -8 or 512 address none.
EDGES = [
    ((20, 100), (2, 12)), ((-7, 100), (0, 12)), ((-8, 140), None), ((-30, 200), None),
    ((-7, 240), (0, 30)), ((100, -7), (12, 0)), ((140, -8), None), ((-7, -7), (0, 0)),
    ((511, -7), (63, 0)), ((512, -8), None), ((511, 120), (63, 15)), ((512, 160), None),
    ((511, 511), (63, 63)), ((512, 512), None), ((120, 511), (15, 63)), ((160, 512), None),
    ((-7, 511), (0, 63)), ((-60, -60), None),
]


def strokes(drawn, hops=True):
    """The colours each cell may show after left-button strokes, each given
    as (points, colour) and each stop's cell seen painted before the next
    move: {(cx, cy): {colour, ...}}; a cell not named must be black.

    Each stop paints its cell. Where the pointer's x and y are two queries
    that each handle what waits at that moment (`hops`), a move that comes
    between them is read as the old x with the new y for one frame: a hop
    may also paint the cell of (x before it, y after it), once, in the
    stroke's colour, and a later stop over that cell paints it again."""
    may = {}
    for points, colour in drawn:
        for k, (x, y) in enumerate(points):
            between = cellof(points[k - 1][0], y) if hops and k else None
            if between:
                may[between] = may.get(between, {BLACK}) | {colour}
            if cellof(x, y):
                may[cellof(x, y)] = {colour}
    return {cell: colours for cell, colours in may.items() if colours != {BLACK}}


def unlike(cells, may):
    """The cells of a field ({(cx, cy): colour}, black left out) that show
    what `may` (strokes()) does not allow, as (cell, seen, allowed)."""
    return sorted((cell, cells.get(cell, BLACK), may.get(cell, {BLACK}))
                  for cell in set(cells) | set(may) if cells.get(cell, BLACK) not in may.get(cell, {BLACK}))


class Frame:
    """One screenshot of the client area: 512 x 512 RGB bytes."""

    def __init__(self, data):
        self.data = data

    def at(self, x, y):
        o = 3 * (y * SIZE + x)
        return tuple(self.data[o:o + 3])

    @classmethod
    def read(cls, path):
        """A 512 x 512 image file as a frame."""
        with PIL.Image.open(path) as image:
            return cls(image.convert("RGB").tobytes())

    def diff(self, expected, limit=10, base=None):
        """Pixels that differ from `expected` (a dict of pixel colours over
        the frame `base`, or over a black window), at most `limit` of them,
        as (x, y, seen, wanted)."""
        want = bytearray(base.data if base else len(self.data))
        for (x, y), colour in expected.items():
            o = 3 * (y * SIZE + x)
            want[o:o + 3] = bytes(colour)
        if bytes(want) == self.data:
            return []
        out = []
        for o in range(0, len(self.data), 3):
            if self.data[o:o + 3] != want[o:o + 3]:
                p = o // 3
                out.append((p % SIZE, p // SIZE, tuple(self.data[o:o + 3]), tuple(want[o:o + 3])))
                if len(out) == limit:
                    break
        return out

    def field(self, hide=()):
        """The cells that are not black, as {(cx, cy): colour}, judged by
        their pixels outside `hide` (e.g. the drawn pointer); a cell whose
        pixels disagree maps to None."""
        hidden = {(x // CELL, y // CELL) for x, y in hide}
        cells = {}
        for cy in range(64):
            for cx in range(64):
                seen = self.cell_colours(cx, cy, hide if (cx, cy) in hidden else ())
                if seen and seen != {BLACK}:
                    cells[(cx, cy)] = seen.pop() if len(seen) == 1 else None
        return cells

    def cell_colours(self, cx, cy, hide=()):
        """The colours of cell (cx, cy)'s pixels outside `hide`."""
        top = 3 * CELL * (cy * SIZE + cx)
        first = self.data[top:top + 3]
        if not hide and all(self.data[top + 3 * SIZE * r:top + 3 * (SIZE * r + CELL)] == first * CELL
                            for r in range(CELL)):
            return {tuple(first)}
        return {self.at(x, y) for x in range(CELL * cx, CELL * cx + CELL)
                for y in range(CELL * cy, CELL * cy + CELL) if (x, y) not in hide}

    def png(self):
        out = io.BytesIO()
        PIL.Image.frombytes("RGB", (SIZE, SIZE), self.data).save(out, "png")
        return out.getvalue()


def pointer_at(frame, x, y, fill=None):
    """Whether the frame shows the drawn pointer's white edges at (x, y),
    and its inside in `fill` if given."""
    return all(frame.at(px, py) == colour for (px, py), colour in pointer(x, y, fill).items()
               if colour == WHITE or fill is not None)


def device(v, n):
    """The device pixel at the centre of client pixel v when the client is
    n device pixels across: where the pointer goes to address v."""
    return (2 * v + 1) * n // (2 * SIZE)


def centres(data, n):
    """Of an image of n = 512·s device pixels per side, the device pixel at
    the centre of each logical pixel, device(v, n) along each side: the
    512 x 512 picture the program drew, as RGB bytes. PIL's nearest sampling
    takes exactly that pixel."""
    image = PIL.Image.frombytes("RGB", (n, n), data)
    return image.resize((SIZE, SIZE), PIL.Image.NEAREST).tobytes()


def colours(data):
    """The colours of RGB bytes, as a set of (r, g, b)."""
    return set(zip(data[0::3], data[1::3], data[2::3]))


def crisp(data, n, hide=()):
    """What keeps a screenshot of n x n device pixels from being the frame
    enlarged crisply: cells whose block of n/64 x n/64 device pixels holds
    more than one colour (cells with a client pixel in `hide`, such as the
    drawn pointer or the palette, aside) and colours that the frame holds at
    no client pixel's centre. An empty list when it is crisp."""
    if len(data) != 3 * n * n:
        return [f"{len(data)} bytes, not {n}x{n} RGB"]
    if n % 64:
        return [f"{n} device pixels across: cells of {n / 64} are not whole pixels"]
    k = n // 64
    hidden = {(x // CELL, y // CELL) for x, y in hide}
    problems = []
    for cy in range(64):
        for cx in range(64):
            if (cx, cy) in hidden:
                continue
            top = 3 * (cy * k * n + cx * k)
            block = data[top:top + 3] * k
            if any(data[top + 3 * r * n:top + 3 * (r * n + k)] != block for r in range(k)):
                problems.append(f"cell {(cx, cy)} holds more than one colour")
    strays = colours(data) - colours(centres(data, n))
    if strays:
        problems.append(f"colours the frame does not hold: {sorted(strays)[:8]}")
    return problems


def blends(data, drawn):
    """(blends, lit): of the device pixels that are not black, how many
    show a colour outside `drawn`, the set of colours the program draws."""
    lit = [p for p in zip(data[0::3], data[1::3], data[2::3]) if p != BLACK]
    return sum(p not in drawn for p in lit), len(lit)
