#!/usr/bin/env python3
"""Checks the door's screen files and draws them as PNG pictures.

    view_ans.py FILE.ans ...              check each file, print a report
    view_ans.py --png OUT.png FILE.ans    also draw it (80 x 25 cells, VGA colours)
    view_ans.py --text FILE.ans           print the screen as UTF-8 text
    --scale N                             draw each dot N x N

The check plays the file through a small model of the door's local screen
(the ANSI subset it understands) and fails when the file leaves that subset:
only ESC[...m with 0, 1, 30-37, 40-47, ESC[nC, ESC[2J and ESC[row;colH, CR LF
line ends, nothing drawn in column 80, at most 22 rows, and a final ESC[0m
followed by CR LF.  The file must draw alike on BBS terminals and xterm-like
ones: it starts with ESC[2J (after an optional ESC[0m) and a cursor home
(ESC[H or ESC[1;1H) right after it, since an xterm-like terminal clears
without homing, and it holds no form feed, which such a terminal takes for a
line feed.  The picture needs a code page 437 console font in PSF
format (Debian's kbd package ships them under /usr/share/consolefonts).
"""
import argparse
import gzip
import struct
import sys
import zlib

VGA = [
    (0x00, 0x00, 0x00), (0xAA, 0x00, 0x00), (0x00, 0xAA, 0x00), (0xAA, 0x55, 0x00),
    (0x00, 0x00, 0xAA), (0xAA, 0x00, 0xAA), (0x00, 0xAA, 0xAA), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0xFF, 0x55, 0x55), (0x55, 0xFF, 0x55), (0xFF, 0xFF, 0x55),
    (0x55, 0x55, 0xFF), (0xFF, 0x55, 0xFF), (0x55, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]

MAX_ROWS = 22
MAX_COL = 79
MAX_BYTES = 8192


class Screen:
    """The screen model: 80 x 25 cells of (byte, fg 0-15, bg 0-7)."""

    def __init__(self):
        self.cells = [[(0x20, 7, 0) for _ in range(80)] for _ in range(25)]
        self.col, self.row = 1, 1
        self.fg, self.bg, self.bold = 7, 0, False
        self.problems = []
        self.max_row = 0

    def problem(self, text):
        if text not in self.problems:
            self.problems.append(text)

    def put(self, byte):
        if self.col >= 80:
            self.problem("a glyph in column 80 or beyond (row %d)" % self.row)
        if 1 <= self.row <= 25 and 1 <= self.col <= 80:
            fg = self.fg + (8 if self.bold else 0)
            self.cells[self.row - 1][self.col - 1] = (byte, fg, self.bg)
        if byte != 0x20 or self.bg != 0:
            self.max_row = max(self.max_row, self.row)
        self.col += 1
        if self.col > 80:
            self.col = 1
            self.row += 1

    def clear(self):
        self.cells = [[(0x20, 7, self.bg) for _ in range(80)] for _ in range(25)]
        self.col, self.row = 1, 1


def play(data):
    """Plays the bytes through the model and returns the screen."""
    s = Screen()
    if b"\x1a" in data:
        s.problem("holds a 1Ah byte (the rest is never shown)")
        data = data[: data.index(b"\x1a")]
    if not (data.startswith(b"\x1b[2J") or data.startswith(b"\x1b[0m\x1b[2J")):
        s.problem("does not start with ESC[2J or ESC[0m ESC[2J")
    if not data.endswith(b"\x1b[0m\r\n"):
        s.problem("does not end with ESC[0m CR LF")
    if len(data) > MAX_BYTES:
        s.problem("%d bytes, more than %d" % (len(data), MAX_BYTES))
    i = 0
    first = True
    while i < len(data):
        b = data[i]
        if b == 0x1B:
            j = i + 1
            while j < len(data) and (chr(data[j]).isdigit() or data[j] in b"[;"):
                j += 1
            if j >= len(data):
                s.problem("an unfinished escape sequence at the end")
                break
            params = data[i + 1:j].decode("ascii")
            final = chr(data[j])
            if not params.startswith("[") or "[" in params[1:]:
                s.problem("an escape sequence without a single '[': %r" % params)
            fields = [f for f in params[1:].split(";")]
            if final == "m":
                for f in fields:
                    if f == "":
                        s.problem("an empty colour field")
                        continue
                    n = int(f)
                    if n == 0:
                        s.fg, s.bg, s.bold = 7, 0, False
                    elif n == 1:
                        s.bold = True
                    elif 30 <= n <= 37:
                        s.fg = n - 30
                    elif 40 <= n <= 47:
                        s.bg = n - 40
                    else:
                        s.problem("a colour code the door does not know: %d" % n)
            elif final == "C":
                n = int(fields[0]) if fields[0] else 1
                if s.col + n > 80:
                    s.problem("a cursor-forward past column 80 (row %d)" % s.row)
                else:
                    s.col += n
            elif final == "J" and fields == ["2"]:
                if not first:
                    s.problem("ESC[2J after the start")
                if not (data.startswith(b"\x1b[H", j + 1) or data.startswith(b"\x1b[1;1H", j + 1)):
                    s.problem("ESC[2J without ESC[H or ESC[1;1H right after it "
                              "(an xterm-like terminal leaves the cursor where it was)")
                s.clear()
            elif final == "H" and fields == [""]:
                s.row, s.col = 1, 1
            elif final == "H" and len(fields) == 2 and all(fields):
                s.row, s.col = int(fields[0]), int(fields[1])
            else:
                s.problem("a sequence outside the subset: ESC%s%s" % (params, final))
            i = j + 1
            first = first and final in "mJ"
            continue
        first = False
        if b == 0x0D:
            if i + 1 >= len(data) or data[i + 1] != 0x0A:
                s.problem("a CR without LF (row %d)" % s.row)
            s.col = 1
        elif b == 0x0A:
            if i == 0 or data[i - 1] != 0x0D:
                s.problem("an LF without CR (row %d)" % s.row)
            s.row += 1
            s.col = 1
        elif b == 0x0C:
            s.problem("a form feed (an xterm-like terminal takes it for a line feed)")
            s.clear()
        elif b < 0x20 and b not in (0x0D, 0x0A):
            s.problem("a control byte %02Xh" % b)
        else:
            s.put(b)
        i += 1
    if s.max_row > MAX_ROWS:
        s.problem("draws on row %d, beyond row %d" % (s.max_row, MAX_ROWS))
    if s.row > MAX_ROWS + 1:
        s.problem("the cursor ends on row %d; the prompt must come on row %d at most"
                  % (s.row, MAX_ROWS + 1))
    s.end = (s.col, s.row)
    return s


FONTS = ["/usr/share/consolefonts/FullGreek-VGA16.psf.gz",
         "/usr/share/consolefonts/Uni2-VGA16.psf.gz"]


def load_font():
    """Merges the console fonts: each byte takes its glyph from the first font
    that has it.  Returns ({code page 437 byte: rows of bits}, height)."""
    merged = {}
    height = 16
    for path in reversed(FONTS):
        font, height = load_psf(path)
        merged.update(font)
    return merged, height


def load_psf(path):
    """Reads a PSF console font; returns {code page 437 byte: rows of bits} for
    the bytes whose character it has."""
    raw = gzip.open(path).read() if path.endswith(".gz") else open(path, "rb").read()
    if raw[:2] == b"\x36\x04":
        mode, height = raw[2], raw[3]
        count = 512 if mode & 1 else 256
        glyphs = [raw[4 + k * height: 4 + (k + 1) * height] for k in range(count)]
        table = {}
        pos = 4 + count * height
        if mode & 2:
            for k in range(count):
                while pos + 1 < len(raw):
                    (u,) = struct.unpack_from("<H", raw, pos)
                    pos += 2
                    if u == 0xFFFF:
                        break
                    if u != 0xFFFE:
                        table.setdefault(u, k)
        width = 8
    else:
        (magic, _v, hsize, flags, count, csize, height, width) = struct.unpack_from("<8I", raw)
        if magic != 0x864AB572:
            raise SystemExit("not a PSF font: " + path)
        glyphs = [raw[hsize + k * csize: hsize + (k + 1) * csize] for k in range(count)]
        table = {}
        pos = hsize + count * csize
        if flags & 1:
            for k in range(count):
                end = raw.index(b"\xff", pos)
                for part in raw[pos:end].split(b"\xfe")[:1]:
                    for ch in part.decode("utf-8", "replace"):
                        table.setdefault(ord(ch), k)
                pos = end + 1
    bpr = (width + 7) // 8
    font = {}
    for b in range(256):
        u = ord(bytes([b]).decode("cp437"))
        if b == 0:
            u = 0x20
        if u not in table:
            continue
        g = glyphs[table[u]]
        rows = []
        for r in range(height):
            bits = int.from_bytes(g[r * bpr:(r + 1) * bpr], "big")
            rows.append([(bits >> (bpr * 8 - 1 - c)) & 1 for c in range(8)])
        font[b] = rows
    return font, height


def write_png(path, width, height, rgb_rows):
    def chunk(kind, body):
        c = struct.pack(">I", len(body)) + kind + body
        return c + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + bytes(row) for row in rgb_rows)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def render(screen, path, scale=1, status_bar=True):
    """Draws the cells; with status_bar, rows 24 and 25 in the status bar's
    colours (a screen file leaves them to the door)."""
    font, fh = load_font()
    rows = []
    for r in range(25):
        for y in range(fh):
            line = []
            for c in range(80):
                ch, fg, bg = screen.cells[r][c]
                if status_bar and r in (23, 24):  # where the status bar sits
                    fg, bg = 0, 7
                bits = font.get(ch, font[0x3F])[y]
                cf, cb = VGA[fg], VGA[bg]
                for x in range(9):
                    on = bits[x] if x < 8 else (bits[7] if 0xC0 <= ch <= 0xDF else 0)
                    px = cf if on else cb
                    line.extend(px * scale)
            for _ in range(scale):
                rows.append(line)
    write_png(path, 80 * 9 * scale, 25 * fh * scale, rows)


def as_text(screen):
    out = []
    for r in range(25):
        out.append("".join(bytes([c[0]]).decode("cp437") for c in screen.cells[r]).rstrip())
    return "\n".join(out)


def main(argv):
    parser = argparse.ArgumentParser(
        prog="view_ans.py", description=__doc__.split("\n\n", 1)[1],
        usage="%(prog)s [--png OUT.png] [--scale N] [--text] FILE.ans ...",
        formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("files", nargs="+", metavar="FILE.ans", help="a screen file to check")
    parser.add_argument("--png", metavar="OUT.png",
                        help="also draw it as a PNG picture (with several files: FILE.ans.png each)")
    parser.add_argument("--scale", type=int, default=1, metavar="N", help="draw each dot N x N")
    parser.add_argument("--text", action="store_true", help="print the screen as UTF-8 text")
    args = parser.parse_args(argv)
    bad = 0
    for name in args.files:
        try:
            with open(name, "rb") as f:
                data = f.read()
        except OSError as e:
            print("view_ans.py: %s: %s" % (name, e.strerror), file=sys.stderr)
            bad += 1
            continue
        s = play(data)
        state = "ok" if not s.problems else "FAIL"
        print("%s: %s, %d bytes, rows used %d, cursor ends at column %d row %d"
              % (name, state, len(data), s.max_row, s.end[0], s.end[1]))
        for p in s.problems:
            print("   - " + p)
        bad += bool(s.problems)
        if args.text:
            print(as_text(s))
        if args.png:
            out = args.png if len(args.files) == 1 else name + ".png"
            try:
                render(s, out, args.scale)
            except OSError as e:
                print("view_ans.py: %s: %s" % (e.filename or out, e.strerror), file=sys.stderr)
                return 2
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
