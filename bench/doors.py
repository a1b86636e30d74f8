#!/usr/bin/env python3
"""Whole-process figures of the door, measured on the real binary over
pseudo-terminals (standard library only).

    bench/doors.py [--binary build-bench/ashtrek] [--only idle,startup,memory,delivery,flood]

  idle     CPU time (utime + stime from /proc/<pid>/stat) used by one door
           sitting at the title menu, and by 100 doors at once, over 10 s
           each, in local mode (/L) on a pseudo-terminal; one door also as a
           door start on a caller's line. Goals: below 0.5 % of one core for
           one door, below 5 % of one core for the hundred.
  startup  time from spawning a door start (DORINFO1.DEF, ASHTREK_COM1
           naming a pseudo-terminal's slave) to the first byte read on the
           master; the local side headless and on a pseudo-terminal, beside
           the same measure for `printf x`, interleaved; medians. Goal: at
           most 2.5 x printf.
  memory   peak resident memory (VmHWM of the child) of one whole game
           played to its end as a door start, the local side on a
           pseudo-terminal and headless. Goal: below 8 MB.
  delivery time a door start takes to deliver a 1 MiB title.ans to the
           caller's pseudo-terminal, from the first byte of the file to the
           last as the reader on the master side receives them (the caption
           before it does not count), beside `cat` of the same file into a
           raw pseudo-terminal of the same kind, read the same way;
           interleaved runs, medians. Goal: at most 3 x cat. The same with
           ASHTREK_CHARSET=utf-8 (the file arrives in its UTF-8 forms,
           checked byte for byte), beside `cat` of those forms.
  flood    CPU time a door at the title menu uses while the caller floods
           its line with bytes that are no key, as fast as the line takes
           them, over 5 s, on each kind of line in turn: a pseudo-terminal,
           a socket handed over as fd:3, a tcp: connection on the loopback,
           and both with telnet (--flood-lines picks some); in big writes,
           small ones, single bytes, and on telnet as telnet commands.
           Goal: at most 10 % of one core on every kind.

The screen files of delivery are made here from the door's own art (art/*.ans
in name order, their drawings repeated and cut to size), like the benchmarks'
(bench/fixtures.h).

Every figure is printed with the command that reproduces it.
"""
import argparse
import fcntl
import os
import select
import shutil
import signal
import socket
import statistics
import struct
import sys
import tempfile
import termios
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TITLE_PROMPT = b" " * 25 + b"Choice:"
DROP_FILE = (b"Bench BBS\r\nSys\r\nOp\r\nCOM1\r\n38400 BAUD,N,8,1\r\n \r\n"
             b"Jane\r\nDoe\r\nTown\r\n1\r\n100\r\n45\r\n")


def command(name):
    return f"bench/doors.py --only {name}"


# ---------------------------------------------------------------- set-up

def make_workdir():
    """A directory with the screen files and a drop file."""
    d = tempfile.mkdtemp(prefix="ashtrek-doors.")
    art = os.path.join(TOP, "art")
    for n in ["title.ans", "ashtrek.ans", "win.ans"]:
        shutil.copy(os.path.join(art, n), d)
    with open(os.path.join(d, "DORINFO1.DEF"), "wb") as f:
        f.write(DROP_FILE)
    return d


class Pty:
    """A pseudo-terminal pair, 80 x 25; the slave stays open here too."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        self.name = os.ttyname(self.slave)
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.tail = b""
        self.received = 0

    def close(self):
        os.close(self.master)
        os.close(self.slave)


def spawn(binary, args, workdir, local=None, caller=None, charset=None):
    """posix_spawn of the door; `local` is the Pty of its terminal (standard
    streams), else they are /dev/null; `caller` the Pty of ASHTREK_COM1;
    `charset` the ASHTREK_CHARSET (none: unset)."""
    env = dict(os.environ, TERM=os.environ.get("TERM", "xterm") or "xterm")
    env.pop("ASHTREK_DROPFILE", None)
    env.pop("ASHTREK_CHARSET", None)
    if charset:
        env["ASHTREK_CHARSET"] = charset
    if caller:
        env["ASHTREK_COM1"] = caller.name
    if local:
        actions = [(os.POSIX_SPAWN_DUP2, local.slave, fd) for fd in (0, 1, 2)]
    else:
        actions = [(os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
                   (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
                   (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)]
    cwd = os.getcwd()
    os.chdir(workdir)
    try:
        return os.posix_spawn(binary, [binary] + args, env, file_actions=actions, setsid=True)
    finally:
        os.chdir(cwd)


def pump(ptys, timeout):
    """Reads whatever the masters have, waiting at most `timeout` seconds
    for the first byte. Returns True when anything arrived."""
    by_fd = {p.master: p for p in ptys}
    ready, _, _ = select.select(list(by_fd), [], [], timeout)
    for fd in ready:
        try:
            data = os.read(fd, 65536)
        except OSError:  # EIO: the other side has gone
            data = b""
        p = by_fd[fd]
        p.received += len(data)
        p.tail = (p.tail + data)[-4096:]
    return bool(ready)


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def cpu_ns(pid):
    """Time on a CPU in nanoseconds (schedstat), when the kernel has it."""
    try:
        with open(f"/proc/{pid}/schedstat") as f:
            return int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        return None


def vm_hwm_kb(pid):
    """The process's peak resident set so far. (The child's ru_maxrss is no
    use here: it counts the spawning Python process's pages, which the child
    shared until its exec.)"""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def end(pids):
    for pid in pids:
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    for pid in pids:
        try:
            os.waitpid(pid, 0)
        except ChildProcessError:
            pass


# ---------------------------------------------------------------- figures

def wait_for(ptys, marker, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if all(marker in p.tail for p in ptys):
            return True
        pump(ptys, 0.2)
    return all(marker in p.tail for p in ptys)


def idle(binary, count, seconds, door_mode):
    workdir = make_workdir()
    ptys, pids = [], []
    try:
        for _ in range(count):
            local = Pty()
            ptys.append(local)
            if door_mode:
                caller = Pty()
                ptys.append(caller)
                pids.append(spawn(binary, ["38400", "1"], workdir, local=local, caller=caller))
            else:
                pids.append(spawn(binary, ["/L"], workdir, local=local))
        watched = ptys[1::2] if door_mode else ptys
        if not wait_for(watched, b"Choice:", 60 + count):
            missing = sum(b"Choice:" not in p.tail for p in watched)
            raise RuntimeError(f"{missing} of {count} doors never showed the menu prompt")
        # Let the last paint of the screen settle, then measure.
        settle = time.monotonic() + 1.0
        while time.monotonic() < settle:
            pump(ptys, settle - time.monotonic())
        before = [cpu_seconds(p) for p in pids]
        before_ns = [cpu_ns(p) for p in pids]
        start = time.monotonic()
        stop = start + seconds
        while time.monotonic() < stop:
            pump(ptys, stop - time.monotonic())
        elapsed = time.monotonic() - start
        for pid in pids:
            if os.waitpid(pid, os.WNOHANG)[0]:
                raise RuntimeError(f"door {pid} ended while it should have been waiting")
        used = sum(cpu_seconds(p) for p in pids) - sum(before)
        used_ns = None
        if all(b is not None for b in before_ns):
            used_ns = sum(cpu_ns(p) for p in pids) - sum(before_ns)
        return used, used_ns, elapsed
    finally:
        end(pids)
        for p in ptys:
            p.close()
        shutil.rmtree(workdir, ignore_errors=True)


def report_idle(binary, seconds):
    cases = [("one door at the title menu, local mode (/L) on a pty", 1, False, 0.5),
             ("one door at the title menu, door start on a caller's pty", 1, True, 0.5),
             ("100 doors at their title menus at once, local mode (/L)", 100, False, 5.0)]
    for label, count, door_mode, goal in cases:
        used, used_ns, elapsed = idle(binary, count, seconds, door_mode)
        share = 100.0 * used / elapsed
        extra = ""
        if used_ns is not None:
            extra = f" (scheduler: {used_ns / 1e6:.1f} ms, {100.0 * used_ns / 1e9 / elapsed:.3f} %)"
        verdict = "meets" if share < goal else "MISSES"
        print(f"idle: {label}: {used * 1000:.0f} ms CPU in {elapsed:.1f} s = {share:.3f} % of one core"
              f"{extra}; goal < {goal} %: {verdict}")
    print(f"  reproduce: {command('idle')}")


def first_byte_ms(binary, workdir, with_local_terminal, args=None, program=None):
    caller = Pty()
    local = Pty() if with_local_terminal else None
    try:
        if program:  # a baseline: the program writes to the caller's pty itself
            t0 = time.perf_counter()
            pid = os.posix_spawn(program[0], program, dict(os.environ),
                                 file_actions=[(os.POSIX_SPAWN_DUP2, caller.slave, 1)])
        else:
            t0 = time.perf_counter()
            pid = spawn(binary, args, workdir, local=local, caller=caller)
        ready, _, _ = select.select([caller.master], [], [], 10)
        t1 = time.perf_counter()
        if not ready:
            raise RuntimeError("no byte on the caller's line within 10 s")
        end([pid])
        return (t1 - t0) * 1000.0
    finally:
        caller.close()
        if local:
            local.close()


def report_startup(binary, runs):
    workdir = make_workdir()
    cases = [("door start, local side headless", False, None),
             ("door start, local side on a pty", True, None),
             ("baseline: printf x to a pty", False, ["/usr/bin/printf", "x"])]
    times = {label: [] for label, _, _ in cases}
    try:
        for _ in range(runs):  # interleaved: every case sees the same machine
            for label, local, program in cases:
                times[label].append(first_byte_ms(binary, workdir, local, ["38400", "1"], program))
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    baseline = statistics.median(times[cases[-1][0]])
    for label, _, program in cases:
        t = times[label]
        median = statistics.median(t)
        verdict = ""
        if not program:
            ratio = median / baseline
            verdict = f"; {ratio:.2f} x printf, goal <= 2.5 x: " + ("meets" if ratio <= 2.5 else "MISSES")
        print(f"startup: {label}: exec to first byte median {median:.2f} ms "
              f"(min {min(t):.2f}, max {max(t):.2f}, {runs} interleaved runs){verdict}")
    print(f"  reproduce: {command('startup')}")


def play_game(binary, with_local_terminal):
    """Plays one whole game as a door start, answering each prompt; returns
    the peak resident memory in kB (VmHWM, read at least every 0.3 s until
    the door ends) and how the door ended."""
    workdir = make_workdir()
    caller = Pty()
    local = Pty() if with_local_terminal else None
    ptys = [caller] + ([local] if local else [])
    days = "33134"
    played = False
    day = 0
    sent_at = 0
    last_key_time = time.monotonic()
    deadline = time.monotonic() + 600
    pid = spawn(binary, ["38400", "1"], workdir, local=local, caller=caller)
    peak_kb = 0
    try:
        while time.monotonic() < deadline:
            peak_kb = max(peak_kb, vm_hwm_kb(pid))
            done, status = os.waitpid(pid, os.WNOHANG)
            if done:
                return peak_kb, status
            if pump(ptys, 0.3):
                continue  # still talking
            peak_kb = max(peak_kb, vm_hwm_kb(pid))
            fresh = caller.received > sent_at
            if not fresh and time.monotonic() - last_key_time < 3:
                continue
            tail = caller.tail
            if tail.endswith(TITLE_PROMPT):
                key = "4" if played else "1"
                played = True
            elif tail.endswith(b"Choice: "):
                key = days[day % len(days)]
                day += 1
            elif b"<ENTER>" in tail[-200:]:
                key = "\r"
            else:
                continue
            os.write(caller.master, key.encode())
            sent_at = caller.received
            last_key_time = time.monotonic()
        raise RuntimeError("the game did not end within 600 s")
    finally:
        try:
            os.kill(pid, signal.SIGTERM)
            os.waitpid(pid, 0)
        except (ProcessLookupError, ChildProcessError):
            pass
        for p in ptys:
            p.close()
        shutil.rmtree(workdir, ignore_errors=True)


def report_memory(binary):
    for label, local in [("local side on a pty", True), ("local side headless", False)]:
        peak_kb, status = play_game(binary, local)
        code = os.waitstatus_to_exitcode(status)
        verdict = "meets" if peak_kb < 8 * 1024 else "MISSES"
        print(f"memory: one whole game as a door start, {label}: peak resident {peak_kb / 1024:.2f} MB "
              f"(exit code {code}); goal < 8 MB: {verdict}")
    print(f"  reproduce: {command('memory')}")


def screen_file(size):
    """A screen file of exactly `size` bytes made from the door's art: the
    drawings (up to any 1Ah) of art/*.ans in name order, repeated, cut."""
    art_dir = os.path.join(TOP, "art")
    art = b""
    for name in sorted(n for n in os.listdir(art_dir) if n.endswith(".ans")):
        with open(os.path.join(art_dir, name), "rb") as f:
            art += f.read().split(b"\x1a", 1)[0]
    return (art * (size // len(art) + 1))[:size]


# The glyphs of the control bytes a CP437 terminal draws (01h-06h, 0Eh-1Fh
# but ESC, 7Fh); the upper half is Python's own cp437 codec.
LOW_GLYPHS = dict(zip(list(range(1, 7)) + [b for b in range(0x0E, 0x20) if b != 0x1B] + [0x7F],
                      "\u263a\u263b\u2665\u2666\u2663\u2660\u266b\u263c\u25ba\u25c4\u2195\u203c"
                      "\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192\u221f\u2194\u25b2\u25bc\u2302"))


def utf8_forms(data):
    """What the bytes become on the line of a UTF-8 terminal."""
    out = bytearray()
    for b in data:
        if b == 0x0C:
            out += b"\x1b[2J\x1b[H"
        elif b >= 0x80:
            out += bytes([b]).decode("cp437").encode("utf-8")
        elif b in LOW_GLYPHS:
            out += LOW_GLYPHS[b].encode("utf-8")
        else:
            out.append(b)
    return bytes(out)


def raw(fd):
    attrs = termios.tcgetattr(fd)
    attrs[0] = attrs[1] = attrs[3] = 0  # no input, output or local processing
    attrs[2] = (attrs[2] & ~(termios.CSIZE | termios.PARENB)) | termios.CS8 | termios.CREAD
    attrs[6][termios.VMIN] = 1
    attrs[6][termios.VTIME] = 0
    termios.tcsetattr(fd, termios.TCSANOW, attrs)


def receive_file(master, data, pid, seconds=60, drained=()):
    """Reads the master side until all of `data` has arrived after its first
    bytes; returns the seconds from the read that brought the file's first
    byte to the one that brought its last. What arrives on the `drained`
    descriptors meanwhile (a local screen) is read and dropped."""
    head = data[:256]
    buf = bytearray()
    start_at = None  # index of the file's first byte in buf
    t_first = None
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master, *drained], [], [], 1.0)
        if not ready:
            if os.waitpid(pid, os.WNOHANG)[0]:
                break
            continue
        for fd in ready:
            if fd != master:
                try:
                    os.read(fd, 1 << 16)
                except OSError:
                    pass
        if master not in ready:
            continue
        try:
            chunk = os.read(master, 1 << 16)
        except OSError:
            break
        now = time.perf_counter()
        buf += chunk
        if start_at is None:
            at = buf.find(head)
            if at < 0:
                continue
            start_at, t_first = at, now
        if len(buf) - start_at >= len(data):
            if bytes(buf[start_at:start_at + len(data)]) != data:
                raise RuntimeError("the caller received other bytes than the file")
            return now - t_first
    raise RuntimeError("the file did not arrive whole")


def deliver_door(binary, workdir, data, with_local_terminal, charset=None):
    caller = Pty()
    local = Pty() if with_local_terminal else None
    try:
        pid = spawn(binary, ["38400", "1"], workdir, local=local, caller=caller, charset=charset)
        try:
            return receive_file(caller.master, data, pid, drained=[local.master] if local else [])
        finally:
            end([pid])
    finally:
        caller.close()
        if local:
            local.close()


def deliver_cat(path, data):
    caller = Pty()
    try:
        raw(caller.slave)
        pid = os.posix_spawn("/bin/cat", ["cat", path], dict(os.environ),
                             file_actions=[(os.POSIX_SPAWN_DUP2, caller.slave, 1)])
        try:
            return receive_file(caller.master, data, pid)
        finally:
            end([pid])
    finally:
        caller.close()


def report_delivery(binary, runs):
    workdir = make_workdir()
    data = screen_file(1 << 20)
    forms = utf8_forms(data)
    path = os.path.join(workdir, "title.ans")
    forms_path = os.path.join(workdir, "forms.utf8")
    with open(path, "wb") as f:
        f.write(data)
    with open(forms_path, "wb") as f:
        f.write(forms)
    try:
        door, shown, cat, utf8, cat_forms = [], [], [], [], []
        for _ in range(runs):  # interleaved, so that all see the same machine
            door.append(deliver_door(binary, workdir, data, False) * 1000)
            shown.append(deliver_door(binary, workdir, data, True) * 1000)
            cat.append(deliver_cat(path, data) * 1000)
            utf8.append(deliver_door(binary, workdir, forms, False, charset="utf-8") * 1000)
            cat_forms.append(deliver_cat(forms_path, forms) * 1000)
        d, l, c = statistics.median(door), statistics.median(shown), statistics.median(cat)
        u, cf = statistics.median(utf8), statistics.median(cat_forms)
        ratio = d / c
        verdict = "meets" if ratio <= 3 else "MISSES"
        print(f"delivery: a 1 MiB title.ans to the caller's pty, first byte to last, local side headless: "
              f"door {d:.2f} ms, cat {c:.2f} ms (medians of {runs} interleaved runs): {ratio:.2f} x cat; "
              f"goal <= 3 x: {verdict}")
        print(f"  the same with the local side on a pty (drawn at most every 30 ms): {l:.2f} ms, "
              f"{l / c:.2f} x cat")
        print(f"  the same with ASHTREK_CHARSET=utf-8 ({len(forms) / (1 << 20):.2f} MiB of UTF-8 on the line): "
              f"{u:.2f} ms, {u / d:.2f} x the door with cp437, {u / c:.2f} x cat of the file; "
              f"cat of the UTF-8 forms {cf:.2f} ms, {u / cf:.2f} x that")
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    print(f"  reproduce: {command('delivery')}")


class SocketCaller:
    """The caller's end of a door line that is a socket: `fd:3` (one end of
    a socket pair handed to the door as descriptor 3) or `tcp:` (a port on
    the loopback the door connects to), either with telnet in front."""

    def __init__(self, kind):
        self.kind = kind
        self.listener = None
        self.handed = None
        self.master = None
        telnet = "telnet:" if kind.startswith("telnet") else ""
        if kind.endswith("tcp"):
            self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            self.listener.bind(("127.0.0.1", 0))
            self.listener.listen(1)
            self.setting = f"{telnet}tcp:127.0.0.1:{self.listener.getsockname()[1]}"
        else:
            mine, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
            self.sock, self.handed = mine, theirs
            self.master = mine.fileno()
            self.setting = f"{telnet}fd:3"
        self.tail = b""
        self.received = 0

    def accept(self, seconds):
        if self.listener is None:
            return True
        ready, _, _ = select.select([self.listener], [], [], seconds)
        if not ready:
            return False
        self.sock, _ = self.listener.accept()
        self.master = self.sock.fileno()
        return True

    def close(self):
        for s in (getattr(self, "sock", None), self.handed, self.listener):
            if s is not None:
                s.close()


def spawn_on_socket(binary, args, workdir, caller):
    """posix_spawn of a door whose line is the socket caller's; the standard
    streams are /dev/null."""
    env = dict(os.environ, TERM=os.environ.get("TERM", "xterm") or "xterm", ASHTREK_COM1=caller.setting)
    env.pop("ASHTREK_DROPFILE", None)
    actions = [(os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
               (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
               (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)]
    if caller.handed is not None:
        actions.append((os.POSIX_SPAWN_DUP2, caller.handed.fileno(), 3))
    cwd = os.getcwd()
    os.chdir(workdir)
    try:
        return os.posix_spawn(binary, [binary] + args, env, file_actions=actions, setsid=True)
    finally:
        os.chdir(cwd)


FLOOD_LINES = ["terminal", "fd", "tcp", "telnet-fd", "telnet-tcp"]


# What the caller floods with: bytes that are no key of the menu, in
# writes of 64 KB, of 16 bytes and of one (a caller's program that sends
# little and often makes each read of the door take many small pieces), and
# on a telnet line telnet commands that carry no data at all (IAC WILL ECHO
# over and over).
FLOOD_PATTERNS = {"junk": (b"x", 65536), "small": (b"x", 16), "one": (b"x", 1), "telnet": (b"\xff\xfb\x01", 20000)}


def flood_once(binary, seconds, kind, pattern):
    """The door's share of one core and the rate the line took while the
    caller floods the title menu over a line of that kind."""
    workdir = make_workdir()
    caller = Pty() if kind == "terminal" else SocketCaller(kind)
    pid = spawn(binary, ["38400", "1"], workdir, caller=caller) if kind == "terminal" \
        else spawn_on_socket(binary, ["38400", "1"], workdir, caller)
    try:
        if kind != "terminal" and not caller.accept(30):
            raise RuntimeError("the door never connected")
        if not wait_for([caller], b"Choice:", 60):
            raise RuntimeError("the door never showed the menu prompt")
        unit, count = FLOOD_PATTERNS[pattern]
        junk = unit * count
        fl = fcntl.fcntl(caller.master, fcntl.F_GETFL)
        fcntl.fcntl(caller.master, fcntl.F_SETFL, fl | os.O_NONBLOCK)
        sent = 0
        before = cpu_seconds(pid)
        before_ns = cpu_ns(pid)
        start = time.monotonic()
        stop = start + seconds
        while time.monotonic() < stop:
            readable, writable, _ = select.select([caller.master], [caller.master], [], 0.1)
            if readable:  # whatever the door says (telnet answers) is read and dropped
                try:
                    os.read(caller.master, 1 << 16)
                except (BlockingIOError, OSError):
                    pass
            if writable:
                try:
                    sent += os.write(caller.master, junk)
                except BlockingIOError:
                    pass
        elapsed = time.monotonic() - start
        if os.waitpid(pid, os.WNOHANG)[0]:
            raise RuntimeError("the door ended during the flood")
        used = cpu_seconds(pid) - before
        used_ns = cpu_ns(pid)
        share = 100.0 * (used_ns - before_ns) / 1e9 / elapsed if used_ns is not None and before_ns is not None \
            else 100.0 * used / elapsed
        return share, sent / elapsed / 1e6
    finally:
        end([pid])
        caller.close()
        shutil.rmtree(workdir, ignore_errors=True)


def report_flood(binary, seconds, kinds):
    for kind in kinds:
        for pattern in FLOOD_PATTERNS:
            if pattern == "telnet" and not kind.startswith("telnet"):
                continue
            share, rate = flood_once(binary, seconds, kind, pattern)
            verdict = "meets" if share <= 10 else "MISSES"
            print(f"flood on a {kind} line ({pattern}): a caller floods the title menu for {seconds:.1f} s: "
                  f"{rate:.2f} MB/s taken by the line, the door used {share:.1f} % of one core; "
                  f"goal <= 10 %: {verdict}")
    print(f"  reproduce: {command('flood')} [--flood-lines {','.join(FLOOD_LINES)}]")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", default=os.path.join(TOP, "build-bench", "ashtrek"))
    parser.add_argument("--only", default="idle,startup,memory,delivery,flood")
    parser.add_argument("--seconds", type=float, default=10.0, help="idle measurement length")
    parser.add_argument("--runs", type=int, default=30, help="start-up runs")
    parser.add_argument("--deliveries", type=int, default=11, help="delivery runs of each side")
    parser.add_argument("--flood-seconds", type=float, default=5.0, help="flood measurement length")
    parser.add_argument("--flood-lines", default=",".join(FLOOD_LINES),
                        help="the kinds of line flooded: " + ", ".join(FLOOD_LINES))
    a = parser.parse_args()
    a.binary = os.path.abspath(a.binary)  # the doors run in directories of their own
    if not os.access(a.binary, os.X_OK):
        sys.exit(f"no door binary at {a.binary}: build it first (bench/run.sh does)")
    for part in a.only.split(","):
        {"idle": lambda: report_idle(a.binary, a.seconds),
         "startup": lambda: report_startup(a.binary, a.runs),
         "memory": lambda: report_memory(a.binary),
         "delivery": lambda: report_delivery(a.binary, a.deliveries),
         "flood": lambda: report_flood(a.binary, a.flood_seconds, a.flood_lines.split(","))}[part]()


if __name__ == "__main__":
    main()
