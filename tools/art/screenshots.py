#!/usr/bin/env python3
"""Takes the README's pictures from the door's own screen.

    screenshots.py [--door PATH] [--out DIR] [--scale N]

Runs the real door (default: build-test/ashtrek, then build/ashtrek) in a
scratch door directory made from art/, on a terminal of 80 x 25 under a
private tmux server, as a sysop plays it at the local screen: a DORINFO1.DEF
whose port is COM0 makes it a local session with the drop file's names on
the status bar, and survive.txt holds a few winners written as the door
writes them. It presses the keys of a short visit and, at three moments,
reads the terminal's 80 x 25 cells (characters and colours) and draws them
with view_ans.py's font and colours:

    title.png   the title menu
    day.png     the first day's report of a run, with its choices
    hall.png    the Hall of Survivors

The run's first miles are drawn at random, so day.png differs from run to
run in its numbers. Needs tmux and a console font (Debian's tmux and kbd:
scripts/setup tmux kbd).
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import view_ans  # noqa: E402

DROP_FILE = ["The Keep", "Sam", "Sysop", "COM0", "19200 BAUD,N,8,1", "0", "Rex", "Ranger",
             "Ashville", "3", "100", "45"]
HALL = [("Ida Marsh", "Sunday, 11/1/2026", 31), ("Rufus Penn", "Friday, 12/4/2026", 27),
        ("Greta V", "Thursday, 12/24/2026", 24)]

SGR = re.compile(r"\x1b\[([0-9;:]*)m")


def hall_bytes():
    """survive.txt as the door writes it: a heading, then a line a winner."""
    out = b"\x1b[1;34m\r\n" + b" " * 26 + b"\xf9\xf9\xf9 Hall of Survivors \xf9\xf9\xf9\r\n\x1b[0;37m\r\n"
    for name, date, days in HALL:
        out += ("%-30son %s after %d days.\r\n" % (name, date, days)).encode("ascii")
    return out


class Tmux:
    """A tmux server of our own, one window of 80 x 25 and no status line."""

    def __init__(self, work):
        self.sock = os.path.join(work, "tmux.sock")
        conf = os.path.join(work, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set -g status off\nset -g default-terminal tmux-256color\n"
                    "set -g escape-time 0\nset -g remain-on-exit on\n")
        self.base = ["tmux", "-S", self.sock, "-f", conf]

    def run(self, *args):
        return subprocess.run(self.base + list(args), check=True, capture_output=True, text=True).stdout

    def start(self, directory, command):
        self.run("new-session", "-d", "-x", "80", "-y", "25", "-c", directory, "-s", "door", command)

    def keys(self, *keys):
        self.run("send-keys", "-t", "door", *keys)

    def lines(self):
        """The 25 rows, each with its colours as SGR sequences."""
        out = self.run("capture-pane", "-p", "-e", "-N", "-t", "door")
        rows = out.split("\n")[:25]
        return rows + [""] * (25 - len(rows))

    def text(self):
        return "\n".join(SGR.sub("", row) for row in self.lines())

    def wait_for(self, pattern, seconds=30):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            screen = self.text()
            if re.search(pattern, screen):
                return screen
            time.sleep(0.1)
        raise SystemExit("screenshots.py: the door never showed %r; the screen:\n%s" % (pattern, self.text()))

    def stop(self):
        subprocess.run(self.base + ["kill-server"], capture_output=True)


def colour(code, bright):
    """The VGA colour of an SGR colour field (30-37, 90-97, 38;5;N)."""
    return code + (8 if bright else 0)


def cells(rows):
    """The screen as view_ans.py draws it: 80 x 25 cells of (code page 437
    byte, foreground 0-15, background 0-15)."""
    screen = view_ans.Screen()
    for r, row in enumerate(rows[:25]):
        fg, bg, bold, reverse = 7, 0, False, False
        c = 0
        pos = 0
        for m in SGR.finditer(row + "\x1b[m"):
            for ch in row[pos:m.start()]:
                if c < 80:
                    try:
                        byte = ch.encode("cp437")[0]
                    except UnicodeEncodeError:
                        byte = 0x3F
                    f = fg + (8 if bold and fg < 8 else 0)
                    b = bg
                    if reverse:
                        f, b = b, f
                    screen.cells[r][c] = (byte, f, b)
                c += 1
            pos = m.end()
            fields = [int(x) if x else 0 for x in re.split("[;:]", m.group(1))] if m.group(1) else [0]
            i = 0
            while i < len(fields):
                n = fields[i]
                if n == 0:
                    fg, bg, bold, reverse = 7, 0, False, False
                elif n == 1:
                    bold = True
                elif n == 22:
                    bold = False
                elif n == 7:
                    reverse = True
                elif n == 27:
                    reverse = False
                elif 30 <= n <= 37:
                    fg = colour(n - 30, False)
                elif 90 <= n <= 97:
                    fg = colour(n - 90, True)
                elif n == 39:
                    fg = 7
                elif 40 <= n <= 47:
                    bg = n - 40
                elif 100 <= n <= 107:
                    bg = n - 100 + 8
                elif n == 49:
                    bg = 0
                elif n in (38, 48) and i + 2 < len(fields) and fields[i + 1] == 5:
                    if n == 38:
                        fg = fields[i + 2] % 16
                    else:
                        bg = fields[i + 2] % 16
                    i += 2
                i += 1
    return screen


def main(argv):
    parser = argparse.ArgumentParser(
        prog="screenshots.py", description=__doc__.split("\n\n", 1)[1],
        usage="%(prog)s [--door PATH] [--out DIR] [--scale N]",
        formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--door", help="the ashtrek program to run")
    parser.add_argument("--out", default=os.path.join(TOP, "doc"), help="where the pictures go (doc/)")
    parser.add_argument("--scale", type=int, default=1, metavar="N", help="draw each dot N x N")
    args = parser.parse_args(argv)
    door = args.door
    if not door:
        for candidate in ("build-test/ashtrek", "build/ashtrek"):
            if os.access(os.path.join(TOP, candidate), os.X_OK):
                door = os.path.join(TOP, candidate)
                break
    if not door or not os.access(door, os.X_OK):
        raise SystemExit("screenshots.py: no door to run; build it (./scripts/test) or name it with --door")
    if not shutil.which("tmux"):
        raise SystemExit("screenshots.py: needs tmux (scripts/setup tmux kbd)")
    door = os.path.abspath(door)

    work = tempfile.mkdtemp(prefix="ashtrek-shots.")
    tmux = Tmux(work)
    try:
        room = os.path.join(work, "door")
        os.mkdir(room)
        for name in ("title.ans", "ashtrek.ans", "win.ans"):
            shutil.copy(os.path.join(TOP, "art", name), room)
        with open(os.path.join(room, "DORINFO1.DEF"), "w", newline="") as f:
            f.write("".join(line + "\r\n" for line in DROP_FILE))
        with open(os.path.join(room, "survive.txt"), "wb") as f:
            f.write(hall_bytes())
        tmux.start(room, "env -u ASHTREK_COM1 -u ASHTREK_DROPFILE -u ASHTREK_CHARSET %s 0 1" % door)
        shots = {}
        tmux.wait_for(r"Choice:")
        time.sleep(0.5)
        shots["title.png"] = tmux.lines()
        # A run: the first day's report, once no encounter ended it first.
        for _ in range(10):
            tmux.keys("1")
            screen = tmux.wait_for(r"Select one of the following[\s\S]*Choice:|\n.*Choice:\s*$", 60)
            if "Select one of the following" in screen:
                break
        time.sleep(0.5)
        shots["day.png"] = tmux.lines()
        tmux.keys("6")  # give up: back to the title menu
        tmux.wait_for(r"^(?![\s\S]*Select)[\s\S]*Choice:", 60)
        tmux.keys("3")
        tmux.wait_for(r"Press <ENTER> to continue", 30)
        time.sleep(0.5)
        shots["hall.png"] = tmux.lines()
        tmux.keys("Enter")
        tmux.wait_for(r"Choice:")
        tmux.keys("4")
        tmux.wait_for(r"by pressing <ENTER>")
        tmux.keys("Enter")
        os.makedirs(args.out, exist_ok=True)
        for name, rows in shots.items():
            path = os.path.join(args.out, name)
            view_ans.render(cells(rows), path, args.scale, status_bar=False)
            print(path)
    finally:
        tmux.stop()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
