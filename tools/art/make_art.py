#!/usr/bin/env python3
"""Builds the door's three screen files, art/title.ans, art/ashtrek.ans and
art/win.ans, from the drawings held in this script.

    python3 tools/art/make_art.py [OUTPUT_DIR]      (default: art/ beside tools/)

Each picture is drawn on a grid of 79 x 22 cells.  A cell holds a code page 437
character, a foreground colour (0-15) and a background colour (0-7), in ANSI
order: 0 black, 1 red, 2 green, 3 yellow (brown), 4 blue, 5 magenta, 6 cyan,
7 white (grey); 8-15 are the bold, bright versions.  Drawing happens in three
layers: background cells, a pixel layer of 79 x 44 half-cell pixels (shown
with the half blocks), and text on top.  The encoder writes only what the
door's local screen understands: ESC[2J ESC[1;1H once at the start, ESC[...m
with 0, 1, 30-37 and 40-47, ESC[nC to skip blank runs, and CR LF at the end of
each row.  Nothing is ever drawn in column 80.  The cursor is homed explicitly
after the clear: a BBS terminal homes it on ESC[2J, but an xterm-like one
leaves it where it was, and the picture would start there.
"""
import math
import os
import random
import sys

W, H = 79, 22
ESC = "\x1b"

# Colour keys used by the pixel sprites below.
KEYS = {
    "k": 0, "r": 1, "g": 2, "y": 3, "b": 4, "m": 5, "c": 6, "w": 7,
    "K": 8, "R": 9, "G": 10, "Y": 11, "B": 12, "M": 13, "C": 14, "W": 15,
}

FULL, UPPER, LOWER = "\u2588", "\u2580", "\u2584"
LIGHT, MEDIUM, DARK = "\u2591", "\u2592", "\u2593"
BULLET, DOT = "\u2219", "\u00b7"


class Picture:
    def __init__(self):
        self.cells = [[(" ", 7, 0) for _ in range(W)] for _ in range(H)]
        self.px = [[None] * W for _ in range(2 * H)]
        self.over = [[None] * W for _ in range(H)]

    # -- background cells -------------------------------------------------
    def cell(self, x, y, ch, fg, bg=0):
        if 0 <= x < W and 0 <= y < H:
            self.cells[y][x] = (ch, fg, bg)

    def fill(self, x0, y0, x1, y1, ch, fg, bg=0):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.cell(x, y, ch, fg, bg)

    # -- pixels -----------------------------------------------------------
    def pixel(self, x, y, colour):
        if 0 <= x < W and 0 <= y < 2 * H:
            self.px[y][x] = colour

    def get_pixel(self, x, y):
        if 0 <= x < W and 0 <= y < 2 * H:
            return self.px[y][x]
        return None

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.pixel(x, y, colour)

    def sprite(self, x0, y0, art, recolour=None, flip=False, outline=None):
        """Draws a sprite of colour keys ('.' is clear); `outline` puts a ring
        of that colour round it."""
        keys = dict(KEYS)
        for k, v in (recolour or {}).items():
            keys[k] = v
        rows = [r for r in art.strip("\n").split("\n")]
        width = max(len(r) for r in rows)
        rows = [r.ljust(width, ".") for r in rows]
        if flip:
            rows = [r[::-1] for r in rows]
        if outline is not None:
            for dy, row in enumerate(rows):
                for dx, k in enumerate(row):
                    if k in keys:
                        for ox, oy in ((-1, 0), (1, 0), (0, -1), (0, 1)):
                            self.pixel(x0 + dx + ox, y0 + dy + oy, outline)
        for dy, row in enumerate(rows):
            for dx, k in enumerate(row):
                if k in keys:
                    self.pixel(x0 + dx, y0 + dy, keys[k])

    # -- text on top --------------------------------------------------------
    def text(self, x, y, s, fg, bg=0):
        for i, ch in enumerate(s):
            if 0 <= x + i < W and 0 <= y < H:
                self.over[y][x + i] = (ch, fg, bg)

    def clear_text(self, x, y):
        self.over[y][x] = None

    # -- result -------------------------------------------------------------
    def resolve(self):
        grid = []
        for y in range(H):
            row = []
            for x in range(W):
                if self.over[y][x] is not None:
                    row.append(self.over[y][x])
                    continue
                top, bot = self.px[2 * y][x], self.px[2 * y + 1][x]
                ch, fg, bg = self.cells[y][x]
                if top is None and bot is None:
                    row.append((ch, fg, bg))
                    continue
                base = fg if ch in (FULL, DARK) else bg
                if top is None:
                    top = base
                if bot is None:
                    bot = base
                row.append(half_block(top, bot))
            grid.append(row)
        return grid


def half_block(top, bot):
    if top == bot:
        return (FULL, top, 0) if top else (" ", 7, 0)
    if bot < 8:
        return (UPPER, top, bot)
    if top < 8:
        return (LOWER, bot, top)
    # both bright: the lower half keeps its colour, the upper one is dimmed
    return (LOWER, bot, top - 8)


def encode(grid):
    """Turns a grid of (char, fg, bg) cells into the bytes of a screen file."""
    out = [ESC + "[0m" + ESC + "[2J" + ESC + "[1;1H"]
    cur_fg, cur_bg = 7, 0

    def blank(c):
        ch, fg, bg = c
        return (ch == " " and bg == 0) or (ch == FULL and fg == 0)

    for y, row in enumerate(grid):
        last = len(row) - 1
        while last >= 0 and blank(row[last]):
            last -= 1
        x = 0
        while x <= last:
            if blank(row[x]):
                run = 0
                while x + run <= last and blank(row[x + run]):
                    run += 1
                if cur_bg == 0 and run <= 3:
                    out.append(" " * run)
                else:
                    out.append(ESC + "[%dC" % run)
                x += run
                continue
            ch, fg, bg = row[x]
            if ch == " ":
                fg = None                   # a blank shows only its background
            if ch == FULL:
                bg = None                   # a full block shows only its foreground
            fields = []
            if fg is not None and fg != cur_fg:
                if fg < 8 and cur_fg >= 8:
                    fields.append("0")      # the only way back from bold
                    cur_fg, cur_bg = 7, 0
                if fg >= 8 and cur_fg < 8:
                    fields.append("1")
                    cur_fg += 8
                if fg != cur_fg:
                    fields.append(str(30 + fg % 8))
                    cur_fg = fg
            if bg is not None and bg != cur_bg:
                fields.append(str(40 + bg))
                cur_bg = bg
            if fields:
                out.append(ESC + "[" + ";".join(fields) + "m")
            out.append(ch)
            x += 1
        if y == len(grid) - 1:
            out.append(ESC + "[0m")
        out.append("\r\n")
    return "".join(out).encode("cp437")


# ---------------------------------------------------------------------------
# Shared drawings
# ---------------------------------------------------------------------------

# The pit pony at a gallop, rider aboard, facing right.  A mutant: bony
# spikes along its mane and one glowing green eye.
PONY_GALLOP = r"""
.........cc................
........cccw.........W.W...
.......ccccw.........KyK...
...RRR.cccc........KKyyyy..
.RR...ccccc.......KKyyGyy..
R.....ccccccc....KKyyyyyyy.
......ccccccccwwKKyyy..yyyy
.......cccccc..KKyyy....yyk
..KKK...ccyyyyyyyyy........
.KK..yyybbyyyyyyyyy........
KK..yyyyybyyyyyyyyy........
K...yyyyybbyyyyyyy.........
...yyyy.yyyyyyy..yy........
..yyy.....yy......yy.......
.yy......yy........yyy.....
.yy.....yy...........yy....
KK......KK............KK...
"""

# The pony standing, rider aboard, facing right.
PONY_STAND = r"""
.........cc..............
........cccw.........W.W.
........cccw.........KyK.
........cccc.......KKyyyy
.......ccccc......KKyyGyy
.......cccccc....KKyyyyyy
........ccccccwwKKyyy.yyy
........cccccc.KKyyy..yyk
...KK...ccyyyyyyyyy......
..KK.yyybbyyyyyyyyy......
..K.yyyyybyyyyyyyyy......
..K.yyyyybbyyyyyyy.......
....yyyyyyyyyyyyyy.......
....yyy.yyy...yyy.yy.....
....yy..yy.....yy..yy....
....yy..yy.....yy..yy....
....KK..KK.....KK..KK....
"""

# A dog of the pack at a run, facing right; two strides.
DOG_A = r"""
..............w.w.
.............wwww.
K...........wwRwww
.KwwwwwwwwwwwwwWkW
..wwwwwwwwwwwww.W.
..www......www....
.ww..ww...ww..ww..
KK....KK.KK....KK.
"""

DOG_B = r"""
..............w.w.
.............wwww.
.K..........wwRwww
..KwwwwwwwwwwwwWkW
..wwwwwwwwwwwww.W.
...wwww...wwww....
....ww.w.w.ww.....
...KK..KKK..KK....
"""


# A broken dome among the towers of the dead city.
DOME = r"""
.....KKKK....
...KKKKKKK...
..KKKKKKK..K.
.KKKKKKK....K
KKKKKKKKK.KKK
KKKKKKKKKKKKK
"""


def font_letters():
    """The big letters of the name, 9 pixels wide and 10 high."""
    return {
        "A": [
            ".XXXXXXX.",
            "XXXXXXXXX",
            "XXX...XXX",
            "XXX...XXX",
            "XXXXXXXXX",
            "XXXXXXXXX",
            "XXX...XXX",
            "XXX...XXX",
            "XXX...XXX",
            "XXX...XXX",
        ],
        "S": [
            ".XXXXXXXX",
            "XXXXXXXXX",
            "XXX......",
            "XXX......",
            "XXXXXXXX.",
            ".XXXXXXXX",
            "......XXX",
            "......XXX",
            "XXXXXXXXX",
            "XXXXXXXX.",
        ],
        "H": [
            "XXX...XXX",
            "XXX...XXX",
            "XXX...XXX",
            "XXX...XXX",
            "XXXXXXXXX",
            "XXXXXXXXX",
            "XXX...XXX",
            "XXX...XXX",
            "XXX...XXX",
            "XXX...XXX",
        ],
        "T": [
            "XXXXXXXXX",
            "XXXXXXXXX",
            "...XXX...",
            "...XXX...",
            "...XXX...",
            "...XXX...",
            "...XXX...",
            "...XXX...",
            "...XXX...",
            "...XXX...",
        ],
        "R": [
            "XXXXXXXX.",
            "XXXXXXXXX",
            "XXX...XXX",
            "XXX...XXX",
            "XXXXXXXXX",
            "XXXXXXXX.",
            "XXX.XXX..",
            "XXX..XXX.",
            "XXX...XXX",
            "XXX...XXX",
        ],
        "E": [
            "XXXXXXXXX",
            "XXXXXXXXX",
            "XXX......",
            "XXX......",
            "XXXXXXX..",
            "XXXXXXX..",
            "XXX......",
            "XXX......",
            "XXXXXXXXX",
            "XXXXXXXXX",
        ],
        "K": [
            "XXX...XXX",
            "XXX..XXX.",
            "XXX.XXX..",
            "XXXXXX...",
            "XXXXX....",
            "XXXXX....",
            "XXXXXX...",
            "XXX.XXX..",
            "XXX..XXX.",
            "XXX...XXX",
        ],
    }


def big_word(pic, x0, y0, word, colours, gap=1):
    """Draws a word of big letters; colours[i] is the colour of pixel row i."""
    font = font_letters()
    x = x0
    for letter in word:
        glyph = font[letter]
        for dy, row in enumerate(glyph):
            for dx, k in enumerate(row):
                if k == "X":
                    pic.pixel(x + dx, y0 + dy, colours[dy])
        x += len(glyph[0]) + gap


def skyline(pic, rng, x0, x1, ground, lo, hi, colour, windows, wmin=4, wmax=9, lit=0.25,
            broken=0.35, gaps=(0, 0, 1)):
    """Ruined towers standing on pixel row `ground`, tops between rows lo and hi."""
    x = x0
    while x <= x1:
        w = rng.randint(wmin, wmax)
        top = rng.randint(lo, hi) // 2 * 2
        for bx in range(x, min(x + w, x1 + 1)):
            t = top
            if rng.random() < broken:
                t += rng.choice([1, 2, 2, 3, 4])     # a broken edge
            for y in range(t, ground + 1):
                pic.pixel(bx, y, colour)
        if rng.random() < 0.25 and w >= 5:         # an aerial or a bare girder
            ax = x + rng.randint(1, w - 2)
            for y in range(top - rng.randint(2, 5), top):
                pic.pixel(ax, y, colour)
        for wy in range(top + 3, ground - 2, 3):   # windows, a few of them lit
            for wx in range(x + 1, min(x + w - 1, x1), 2):
                if rng.random() < lit:
                    pic.pixel(wx, wy, rng.choice(windows))
        x += w + rng.choice(gaps)


def building(pic, rng, x0, w, top, ground, colour, roof="flat", windows=(), lit=0.3):
    """One building: columns x0..x0+w-1 from pixel row `top` down to `ground`.
    Roofs: flat, broken (a corner blown away), stepped, antenna, spire."""
    for i in range(w):
        x = x0 + i
        t = top
        if roof == "broken":
            t = top + max(0, (i - w // 3) * 2 // 3) if i % 2 else top + max(0, (i - w // 3))
        elif roof == "stepped" and (i < w // 4 or i >= w - w // 4):
            t = top + 3
        elif roof == "spire":
            t = top + abs(2 * i - (w - 1)) * 2
        for y in range(t, ground + 1):
            pic.pixel(x, y, colour)
    if roof == "antenna":
        for y in range(top - 5, top):
            pic.pixel(x0 + w // 2, y, colour)
        pic.pixel(x0 + w // 2 - 1, top - 3, colour)
        pic.pixel(x0 + w // 2 + 1, top - 3, colour)
    if windows:
        for wy in range(top + 3, ground - 1, 3):
            for wx in range(x0 + 1, x0 + w - 1, 2):
                if pic.get_pixel(wx, wy - 1) == colour and rng.random() < lit:
                    pic.pixel(wx, wy, rng.choice(windows))


def flame(pic, x, y, rng):
    """A small fire with its foot on pixel (x, y)."""
    h = rng.randint(2, 4)
    for i in range(h):
        pic.pixel(x, y - i, 11 if i == 0 else (9 if i < h - 1 else 1))
    pic.pixel(x - 1, y, 9)
    pic.pixel(x + 1, y, 9)
    if h > 2:
        pic.pixel(x + rng.choice([-1, 1]), y - 1, 9)


def smoke(pic, x, y0, y1, rng, drift=1):
    """A plume of smoke rising from cell row y0 up to cell row y1, leaning right."""
    for y in range(y0, y1 - 1, -1):
        up = y0 - y
        cx = x + up * drift // 2
        width = 1 + up // 2
        for dx in range(-width // 2, width - width // 2 + 1):
            if rng.random() < 0.75:
                ch, fg, bg = pic.cells[y][cx + dx] if 0 <= cx + dx < W else (" ", 7, 0)
                pic.cell(cx + dx, y, LIGHT if (dx + up) % 3 else MEDIUM, 8, bg)


def sky_bands(pic, bands, first_row):
    """Fills whole rows with dithered colour bands (char, fg, bg)."""
    for i, (ch, fg, bg) in enumerate(bands):
        for x in range(W):
            pic.cell(x, first_row + i, ch, fg, bg)


# ---------------------------------------------------------------------------
# title.ans
# ---------------------------------------------------------------------------

def draw_title():
    pic = Picture()
    rng = random.Random(1986)

    # the sky: black above, the glow of the burning city over the rooftops
    sky_bands(pic, [
        (LIGHT, 1, 0),      # row 5
        (MEDIUM, 1, 0),
        (" ", 7, 1),
        (MEDIUM, 9, 1),
        (MEDIUM, 3, 1),
        (MEDIUM, 11, 3),
        (DARK, 11, 3),
        (DARK, 11, 3),
        (FULL, 11, 0),
        (FULL, 11, 0),
        (FULL, 11, 0),      # row 15
    ], 4)
    for x in range(0, W, 2):                        # a ragged upper edge
        pic.cell(x + rng.randint(0, 1), 4, " ", 7, 0)
    for _ in range(45):                              # falling ash
        x, y = rng.randrange(W), rng.randrange(0, 6)
        if pic.cells[y][x][0] == " ":
            pic.cell(x, y, rng.choice([BULLET, DOT, DOT]), rng.choice([8, 8, 7]))

    ground = 29
    # smoke rising from the fires
    smoke(pic, 9, 9, 4, rng)
    smoke(pic, 60, 9, 4, rng)
    # the city, black against the fire, with a few lit windows
    lights = (3, 3, 11, 9)
    for (x0, w, top, roof) in ((0, 6, 22, "flat"), (6, 4, 15, "broken"),
                               (10, 7, 21, "stepped"), (17, 3, 14, "spire"),
                               (20, 9, 20, "flat"), (29, 5, 23, "flat"),
                               (34, 4, 13, "antenna"), (38, 3, 22, "flat"),
                               (41, 12, 22, "flat"), (53, 4, 21, "flat"), (57, 5, 14, "broken"),
                               (62, 8, 20, "stepped"), (70, 4, 16, "flat"),
                               (74, 5, 22, "flat")):
        building(pic, rng, x0, w, top, ground, 0, roof, lights, 0.3)
    pic.sprite(40, 17, DOME, {"K": 0})
    pic.rect(0, 25, W - 1, ground, 0)
    for wy in range(20, ground - 1, 2):              # windows, some lit, some burning
        for wx in range(1, W - 1, 2):
            if pic.get_pixel(wx, wy - 1) == 0 and rng.random() < 0.16:
                pic.pixel(wx, wy, rng.choice([3, 3, 11, 1, 1, 9]))
    for fx in (3, 51, 66):
        top = 8
        while top < ground and pic.get_pixel(fx, top) not in (0, 8):
            top += 1
        flame(pic, fx, top - 1, rng)

    # the street, the rubble along it
    for x in range(W):
        for y in range(15, H):
            r = rng.random()
            if r < 0.10:
                pic.cell(x, y, LIGHT, 8, 0)
            elif r < 0.15:
                pic.cell(x, y, rng.choice([DOT, BULLET, LOWER]), rng.choice([8, 3]), 0)
    for x in range(W):
        pic.cell(x, 15, UPPER if x % 5 else MEDIUM, 8, 0)

    # the name, in fire colours
    big_word(pic, 5, 1, "ASHTREK", [15, 11, 11, 11, 11, 9, 9, 9, 9, 9])

    # the chase: the pony flees right, the pack comes on behind
    for x in range(W):                               # the ground they run on
        if x < 22 or x > 54:
            pic.pixel(x, 42, 8 if x % 7 else 3)
    for (x, y, ch, fg) in ((53, 20, MEDIUM, 3), (52, 19, LIGHT, 3), (50, 20, LIGHT, 3),
                           (51, 20, MEDIUM, 8), (49, 19, LIGHT, 8), (55, 19, LIGHT, 3),
                           (20, 20, LIGHT, 8), (19, 19, LIGHT, 8)):
        pic.cell(x, y, ch, fg, 0)                    # dust kicked up behind them
    pic.sprite(55, 25, PONY_GALLOP, outline=0)
    pic.sprite(4, 34, DOG_A)
    pic.sprite(-9, 32, DOG_B, {"w": 3})

    # the menu
    x0, x1, y0 = 22, 54, 16
    pic.text(x0, y0, "\u2554" + "\u2550" * (x1 - x0 - 1) + "\u2557", 1)
    for i in range(1, 5):
        pic.text(x0, y0 + i, "\u2551" + " " * (x1 - x0 - 1) + "\u2551", 1)
    pic.text(x0, y0 + 5, "\u255a" + "\u2550" * (x1 - x0 - 1) + "\u255d", 1)
    items = ["Flee the city", "The story", "Hall of Survivors", "Return to the board"]
    for i, item in enumerate(items):
        y = y0 + 1 + i
        pic.text(25, y, "[", 8)
        pic.text(26, y, str(i + 1), 11)
        pic.text(27, y, "]", 8)
        pic.text(29, y, item, 7)
    return pic


# ---------------------------------------------------------------------------
# ashtrek.ans: the day the bombs fell
# ---------------------------------------------------------------------------

DEAD_TREE = r"""
....k.....k.
.k..k....k..
..k.k..kk...
...kk.k.....
....kkk..k..
.....kk.k...
.....kkk....
.....kk.....
.....kk.....
....kkkk....
"""


# The shades of fire, dark to bright, as (char, fg, bg) cells.
FIRE_RAMP = [
    (LIGHT, 1, 0), (MEDIUM, 1, 0), (DARK, 1, 0), (" ", 7, 1), (LIGHT, 9, 1),
    (MEDIUM, 9, 1), (DARK, 9, 1), (FULL, 9, 0), (DARK, 11, 1), (MEDIUM, 11, 3),
    (DARK, 11, 3), (FULL, 11, 0), (DARK, 15, 3), (FULL, 15, 0),
]
# The shades of smoke, dark to light.
SMOKE_RAMP = [
    (LIGHT, 8, 0), (MEDIUM, 8, 0), (DARK, 8, 0), (FULL, 8, 0), (DARK, 8, 1),
    (MEDIUM, 8, 1), (LIGHT, 8, 1),
]


def shade(ramp, v):
    """The cell of the ramp for a value v from 0 to 1."""
    i = int(v * len(ramp))
    return ramp[max(0, min(len(ramp) - 1, i))]


class Noise:
    """Smooth value noise over the cell grid, for billows and dust."""

    def __init__(self, rng, scale_x=6.0, scale_y=3.0):
        self.rng = rng
        self.sx, self.sy = scale_x, scale_y
        self.grid = {}

    def _at(self, i, j):
        if (i, j) not in self.grid:
            self.grid[(i, j)] = self.rng.random()
        return self.grid[(i, j)]

    def __call__(self, x, y):
        fx, fy = x / self.sx, y / self.sy
        i, j = int(math.floor(fx)), int(math.floor(fy))
        tx, ty = fx - i, fy - j
        tx, ty = tx * tx * (3 - 2 * tx), ty * ty * (3 - 2 * ty)
        a = self._at(i, j) * (1 - tx) + self._at(i + 1, j) * tx
        b = self._at(i, j + 1) * (1 - tx) + self._at(i + 1, j + 1) * tx
        return a * (1 - ty) + b * ty


def draw_story():
    pic = Picture()
    rng = random.Random(1945)
    cx = 30                            # the column of the cloud's stem
    noise = Noise(rng, 5.0, 2.0)
    fine = Noise(rng, 2.0, 1.0)

    # a black sky, lit round the cloud and along the horizon below it
    for y in range(H):
        for x in range(W):
            dx = x - cx
            halo = math.hypot(dx / 23.0, (y - 5.5) / 6.0)
            low = math.hypot(dx / 60.0, (y - 15.5) / 5.5) if y <= 15 else 9
            g = min(halo, low)
            if g < 0.55:
                pic.cell(x, y, " ", 7, 1)
            elif g < 0.7:
                pic.cell(x, y, DARK, 1, 0)
            elif g < 0.85:
                pic.cell(x, y, MEDIUM, 1, 0)
            elif g < 1.0:
                pic.cell(x, y, LIGHT, 1, 0)
            elif rng.random() < 0.03 and y < 12:
                pic.cell(x, y, rng.choice([DOT, DOT, BULLET]), 8)

    for y in range(H):
        for x in range(W):
            dx = x - cx
            n = noise(x, y) * 0.7 + fine(x, y) * 0.3
            # the cap: a wide billowing dome, rolled under at its foot
            ex, ey = dx / 17.0, (y - 5.0) / 4.0
            rim = 1.0 + 0.3 * (n - 0.5)
            if ex * ex + ey * ey <= rim and y <= 7:
                heat = 1.0 - 0.6 * math.hypot(dx / 17.0, (y - 8.0) / 6.0) + 0.3 * (n - 0.5)
                if ex * ex + ey * ey > 0.45 * rim and y < 6 or y <= 2:
                    pic.cell(x, y, *shade(SMOKE_RAMP, 0.25 + 0.75 * n))
                else:
                    pic.cell(x, y, *shade(FIRE_RAMP, heat))
                continue
            # the stem, narrow, flaring at the ground
            half = 2.0 + (max(0, y - 11) ** 2) * 0.45
            if 7 <= y <= 15 and abs(dx) <= half + 0.8 * (n - 0.5):
                heat = 1.0 - 0.45 * abs(dx) / (half + 1) - 0.15 * (n - 0.5) - 0.02 * y
                pic.cell(x, y, *shade(FIRE_RAMP, heat))
                continue
            # a ring of cloud round the stem
            if y == 10 and 2 < abs(dx) <= 7 + 2 * n:
                pic.cell(x, y, *shade(SMOKE_RAMP, 0.3 + 0.5 * n))
            # the dust and fire rolling out along the ground
            if 13 <= y <= 15:
                d = math.hypot(dx / 22.0, (y - 15.5) / 2.5)
                if d < 1.0 + 0.3 * (n - 0.5):
                    pic.cell(x, y, *shade(FIRE_RAMP, 0.85 - 0.6 * d + 0.25 * (n - 0.5)))

    ground = 31
    skyline(pic, rng, 0, 78, ground, 24, 29, 0, [1, 9, 3], wmin=2, wmax=5, lit=0.15,
            gaps=(0, 1, 1, 2))

    # the plain before the city, and a ridge on the right
    for y in range(16, H):
        for x in range(W):
            r = rng.random()
            if r < 0.10:
                pic.cell(x, y, LIGHT, 8, 0)
            elif r < 0.13:
                pic.cell(x, y, rng.choice([DOT, LOWER]), rng.choice([8, 3]), 0)
    for x in range(44, W):
        top = max(34, int(42 - (x - 44) * 0.5))
        pic.pixel(x, top, 8)
        for y in range(top + 1, 2 * H):
            pic.pixel(x, y, 0)
    # the caller on the pony, at the top of the ridge, looking back at it all
    pic.sprite(55, 17, PONY_STAND, flip=True, outline=0)
    pic.sprite(3, 30, DEAD_TREE, {"k": 8})
    # and out in the dark, the pack, watching
    for (x, y) in ((17, 18), (24, 20), (31, 17), (36, 19), (12, 21)):
        pic.text(x, y, BULLET + BULLET, 9, 0)
    return pic


# ---------------------------------------------------------------------------
# win.ans: the edge of the city, at sunset
# ---------------------------------------------------------------------------

def draw_win():
    pic = Picture()
    rng = random.Random(2077)
    horizon = 12                         # the first cell row of the land

    sky_bands(pic, [
        (" ", 7, 4),
        (LIGHT, 5, 4),
        (MEDIUM, 5, 4),
        (" ", 7, 5),
        (LIGHT, 9, 5),
        (MEDIUM, 9, 5),
        (" ", 7, 1),
        (LIGHT, 9, 1),
        (MEDIUM, 11, 1),
        (" ", 7, 3),
        (LIGHT, 11, 3),
        (MEDIUM, 11, 3),
    ], 0)

    # the sun, half under the horizon, cut by bands of haze
    sx, sy, sr = 53, 2 * horizon, 13
    for y in range(sy - sr, sy):
        for x in range(sx - sr - 1, sx + sr + 2):
            if (x - sx) ** 2 + (y - sy) ** 2 <= sr * sr - 3:
                d = sy - y
                if d <= 8 and d % 3 == 1:
                    continue                 # a gap in the sun
                pic.pixel(x, y, 11 if d >= 5 else 9)
    for (x0, x1, y) in ((30, 45, 9), (60, 74, 11), (38, 50, 13), (8, 20, 6), (62, 70, 4)):
        for x in range(x0, x1 + 1):
            pic.pixel(x, y, 13 if y < 10 else 5)
    # birds
    for (bx, by) in ((22, 5), (26, 7), (70, 8)):
        pic.pixel(bx, by, 0)
        pic.pixel(bx + 1, by + 1, 0)
        pic.pixel(bx + 2, by, 0)

    # the dead city, small and far behind on the left
    skyline(pic, rng, 0, 22, 2 * horizon - 1, 14, 21, 0, [1], wmin=2, wmax=4, lit=0.1,
            gaps=(0, 1))
    smoke(pic, 6, 9, 4, rng)

    # the land: dark hills far off, fields nearer, the road running into the sun
    for y in range(horizon, H):
        for x in range(W):
            n = rng.random()
            depth = (y - horizon) / (H - horizon)
            if depth < 0.2:
                c = (MEDIUM, 2, 0) if n < 0.6 else (LIGHT, 2, 0)
            elif depth < 0.55:
                c = ((MEDIUM, 2, 0), (DARK, 2, 0), (DARK, 2, 0), (LIGHT, 10, 2),
                     (LIGHT, 3, 2))[int(n * 5)]
            else:
                c = ((DARK, 2, 0), (DARK, 2, 0), (" ", 7, 2), (" ", 7, 2), (LIGHT, 10, 2),
                     (LIGHT, 3, 2), ('"', 10, 2))[int(n * 7)]
            pic.cell(x, y, *c)
    for y in range(horizon, H):
        t = (y - horizon + 1) / (H - horizon)
        half = 0.4 + 7.5 * t
        centre = sx + 16 * t * t
        left, right = int(round(centre - half)), int(round(centre + half))
        for x in range(left, right + 1):
            if y < horizon + 2:
                pic.cell(x, y, MEDIUM, 11, 3)
            elif y < horizon + 5:
                pic.cell(x, y, LIGHT, 11, 3)
            else:
                pic.cell(x, y, LIGHT if rng.random() < 0.25 else " ", 8, 3)
        if right > left + 1:
            pic.cell(left, y, "\u2590", 3, 2)       # the verges, half a cell wide
            pic.cell(right, y, "\u258c", 3, 2)
    # low hills on the far side
    for x in range(58, W):
        h = int(2.5 + 2.0 * math.sin((x - 58) / 5.0) + 1.2 * math.sin(x / 2.3))
        for y in range(2 * horizon - h, 2 * horizon):
            pic.pixel(x, y, 0)
    # the old sign at the city's edge
    sx0, sy0 = 2, 15
    pic.text(sx0, sy0, "\u250c" + "\u2500" * 12 + "\u2510", 15, 2)
    pic.text(sx0, sy0 + 1, "\u2502 CITY LIMIT \u2502", 15, 2)
    pic.text(sx0, sy0 + 2, "\u2514" + "\u2500" * 12 + "\u2518", 15, 2)
    for y in range(sy0 + 3, H):
        pic.text(sx0 + 3, y, "\u2551", 8, 0)
        pic.text(sx0 + 10, y, "\u2551", 8, 0)

    # the caller and the pony, on the road out
    pic.sprite(24, 2 * horizon + 3, PONY_STAND, outline=0)
    return pic


# ---------------------------------------------------------------------------

def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    outdir = argv[0] if argv else os.path.join(here, "..", "..", "art")
    os.makedirs(outdir, exist_ok=True)
    sys.path.insert(0, here)
    import view_ans                      # the checker: the door's screen subset
    failed = False
    for name, draw in (("title.ans", draw_title), ("ashtrek.ans", draw_story),
                       ("win.ans", draw_win)):
        data = encode(draw().resolve())
        with open(os.path.join(outdir, name), "wb") as f:
            f.write(data)
        problems = view_ans.play(data).problems
        print("%s: %d bytes%s" % (name, len(data), "" if not problems else ", FAILS:"))
        for p in problems:
            print("   - " + p)
        failed = failed or bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
