#!/usr/bin/env python3
"""Whole-process figures of the door, measured on the real binary over
pseudo-terminals (standard library only).

    bench/doors.py [--binary build-bench/ashtrek] [--only idle,startup,memory,delivery,flood]

  idle     CPU time (utime + stime from /proc/<pid>/stat, and the scheduler's
           nanoseconds) and wake-ups (context switches) of one door sitting
           at the title menu in local mode (/L), of one as a door start on a
           caller's line (the inactivity limit on), and of 200 such doors at
           once, over 60 s. Goal: no CPU and no wake-up at all.
  startup  time from spawning a door start (DORINFO1.DEF, ASHTREK_COM1
           naming a pseudo-terminal's slave) to the first byte read on the
           master; the local side headless and on a pseudo-terminal, beside
           the same measure for `printf x`, interleaved. Goals: at most 2 x
           printf headless, 2.5 x with the local side on a pty.
  memory   peak resident memory (VmHWM of the child) of one whole game
           played to its end as a door start, the local side on a
           pseudo-terminal and headless. Goal: below 8 MB.
  delivery time a door start takes to deliver a 1 MiB title.ans to the
           caller's pseudo-terminal, from the first byte of the file to the
           last as the reader on the master side receives them (the caption
           before it does not count), beside `cat` of the same file into a
           raw pseudo-terminal of the same kind, read the same way. Goals:
           at most 1.5 x cat headless, 2 x with the local side on a pty. The
           CPU the door uses meanwhile, per MiB, with that fast reader and
           with one taking 250 KB/s (4 KB reads). Goal: the slow reader
           costs at most 1.15 x the fast one. The same delivery with
           ASHTREK_CHARSET=utf-8 (the file arrives in its UTF-8 forms,
           checked byte for byte), beside `cat` of those forms.
  flood    CPU time a door at the title menu uses while the caller floods
           its line with bytes that are no key, as fast as the line takes
           them, over 2 s a round, on each kind of line in turn: a
           pseudo-terminal (headless, and with the local side on a pty), a
           socket handed over as fd:3, a tcp: connection on the loopback,
           and both with telnet (--flood-lines picks some); in big writes,
           small ones, single bytes, and on telnet as telnet commands.
           Goals: at most 10 % of one core, 15 % with the local side on a
           pty, 12 % through telnet.

Every figure is the median of interleaved rounds (9 by default, start-up
30), printed with the lowest and highest.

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


def wakeups(pid):
    """Times the process has been put on a CPU so far: its voluntary and
    involuntary context switches (every wake-up from a sleep is one)."""
    total = 0
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                total += int(line.split()[1])
    return total


def spread(values, fmt="{:.2f}"):
    """The median of the rounds with their lowest and highest."""
    return (fmt.format(statistics.median(values)) + " (" + fmt.format(min(values)) + "-" +
            fmt.format(max(values)) + f", {len(values)} rounds)")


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
    """CPU seconds (clock ticks), CPU nanoseconds (scheduler) and wake-ups
    of `count` doors at their title menus over `seconds`."""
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
        before_wakes = [wakeups(p) for p in pids]
        start = time.monotonic()
        stop = start + seconds
        while time.monotonic() < stop:
            pump(ptys, stop - time.monotonic())
        elapsed = time.monotonic() - start
        for pid in pids:
            if os.waitpid(pid, os.WNOHANG)[0]:
                raise RuntimeError(f"door {pid} ended while it should have been waiting")
        used = sum(cpu_seconds(p) for p in pids) - sum(before)
        wakes = sum(wakeups(p) for p in pids) - sum(before_wakes)
        used_ns = None
        if all(b is not None for b in before_ns):
            used_ns = sum(cpu_ns(p) for p in pids) - sum(before_ns)
        return used, used_ns, wakes, elapsed
    finally:
        end(pids)
        for p in ptys:
            p.close()
        shutil.rmtree(workdir, ignore_errors=True)


def report_idle(binary, seconds):
    cases = [("one door at the title menu, local mode (/L) on a pty", 1, False),
             ("one door at the title menu, door start on a caller's pty (inactivity limit on)", 1, True),
             ("200 doors at their title menus at once, door starts on callers' ptys", 200, True)]
    for label, count, door_mode in cases:
        used, used_ns, wakes, elapsed = idle(binary, count, seconds, door_mode)
        extra = ""
        if used_ns is not None:
            extra = f" (scheduler: {used_ns / 1e6:.3f} ms)"
        verdict = "holds" if wakes == 0 and used == 0 and not used_ns else "MISSES"
        print(f"idle: {label}: {used * 1000:.0f} ms CPU{extra} and {wakes} wake-ups in {elapsed:.1f} s; "
              f"goal 0 CPU, no wake-ups: {verdict}")
    print(f"  reproduce: {command('idle')} --seconds {seconds:g}")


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
    cases = [("door start, local side headless", False, None, 2.0),
             ("door start, local side on a pty", True, None, 2.5),
             ("baseline: printf x to a pty", False, ["/usr/bin/printf", "x"], None)]
    times = {label: [] for label, _, _, _ in cases}
    try:
        for _ in range(runs):  # interleaved: every case sees the same machine
            for label, local, program, _ in cases:
                times[label].append(first_byte_ms(binary, workdir, local, ["38400", "1"], program))
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    baseline = statistics.median(times[cases[-1][0]])
    for label, _, program, goal in cases:
        t = times[label]
        median = statistics.median(t)
        verdict = ""
        if not program:
            ratio = median / baseline
            verdict = f"; {ratio:.2f} x printf, goal <= {goal:g} x: " + ("holds" if ratio <= goal else "MISSES")
        print(f"startup: {label}: exec to first byte {spread(t)} ms, interleaved{verdict}")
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


SLOW_READER = 250_000  # bytes a second


def receive_file(master, data, pid, seconds=60, drained=(), rate=None):
    """Reads the master side until all of `data` has arrived after its first
    bytes; returns the seconds from the read that brought the file's first
    byte to the one that brought its last, and the CPU nanoseconds the
    sender used in between (None without schedstat). With a `rate` (bytes a
    second) the reader takes no more than that: 4 KB a read, asleep between
    reads. What arrives on the `drained` descriptors meanwhile (a local
    screen) is read and dropped."""
    head = data[:256]
    buf = bytearray()
    start_at = None  # index of the file's first byte in buf
    t_first = None
    cpu_first = None
    deadline = time.monotonic() + seconds + (len(data) / rate if rate else 0)
    while time.monotonic() < deadline:
        if rate and t_first is not None:
            due = t_first + (len(buf) - start_at) / rate
            pause = due - time.perf_counter()
            if pause > 0:
                time.sleep(pause)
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
            chunk = os.read(master, 4096 if rate else 1 << 16)
        except OSError:
            break
        now = time.perf_counter()
        buf += chunk
        if start_at is None:
            at = buf.find(head)
            if at < 0:
                continue
            start_at, t_first, cpu_first = at, now, cpu_ns(pid)
        if len(buf) - start_at >= len(data):
            cpu_last = cpu_ns(pid)
            if bytes(buf[start_at:start_at + len(data)]) != data:
                raise RuntimeError("the caller received other bytes than the file")
            cpu = cpu_last - cpu_first if cpu_last is not None and cpu_first is not None else None
            return now - t_first, cpu
    raise RuntimeError("the file did not arrive whole")


def deliver_door(binary, workdir, data, with_local_terminal, charset=None, rate=None):
    caller = Pty()
    local = Pty() if with_local_terminal else None
    try:
        pid = spawn(binary, ["38400", "1"], workdir, local=local, caller=caller, charset=charset)
        try:
            return receive_file(caller.master, data, pid, drained=[local.master] if local else [], rate=rate)
        finally:
            end([pid])
    finally:
        caller.close()
        if local:
            local.close()


def deliver_cat(path, data, rate=None):
    caller = Pty()
    try:
        raw(caller.slave)
        pid = os.posix_spawn("/bin/cat", ["cat", path], dict(os.environ),
                             file_actions=[(os.POSIX_SPAWN_DUP2, caller.slave, 1)])
        try:
            return receive_file(caller.master, data, pid, rate=rate)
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
    cases = {  # name: how one round delivers it
        "door": lambda: deliver_door(binary, workdir, data, False),
        "shown": lambda: deliver_door(binary, workdir, data, True),
        "cat": lambda: deliver_cat(path, data),
        "door slow": lambda: deliver_door(binary, workdir, data, False, rate=SLOW_READER),
        "cat slow": lambda: deliver_cat(path, data, rate=SLOW_READER),
        "utf8": lambda: deliver_door(binary, workdir, forms, False, charset="utf-8"),
        "cat forms": lambda: deliver_cat(forms_path, forms),
    }
    ms = {name: [] for name in cases}
    cpu = {name: [] for name in cases}  # CPU ms per MiB delivered
    try:
        for _ in range(runs):  # interleaved, so that all see the same machine
            for name, deliver in cases.items():
                seconds, ns = deliver()
                ms[name].append(seconds * 1000)
                if ns is not None:
                    cpu[name].append(ns / 1e6 / (len(forms if name in ("utf8", "cat forms") else data) / (1 << 20)))
        med = {name: statistics.median(v) for name, v in ms.items()}
        c = med["cat"]
        ratio = med["door"] / c
        print(f"delivery: a 1 MiB title.ans to the caller's pty, first byte to last, local side headless: "
              f"door {spread(ms['door'])} ms, cat {spread(ms['cat'])} ms: {ratio:.2f} x cat; "
              f"goal <= 1.5 x: {'holds' if ratio <= 1.5 else 'MISSES'}")
        ratio = med["shown"] / c
        print(f"delivery: the same with the local side on a pty (drawn at most every 30 ms): "
              f"{spread(ms['shown'])} ms, {ratio:.2f} x cat; goal <= 2 x: {'holds' if ratio <= 2 else 'MISSES'}")
        if cpu["door"] and cpu["door slow"]:
            fast, slow = statistics.median(cpu["door"]), statistics.median(cpu["door slow"])
            print(f"delivery: CPU per MiB, door with a fast reader {spread(cpu['door'], '{:.1f}')} ms, "
                  f"with a reader at {SLOW_READER // 1000} KB/s {spread(cpu['door slow'], '{:.1f}')} ms "
                  f"(delivered in {spread(ms['door slow'], '{:.0f}')} ms): {slow / fast:.2f} x; "
                  f"goal <= 1.15 x: {'holds' if slow <= 1.15 * fast else 'MISSES'}")
            if cpu["cat"] and cpu["cat slow"]:
                print(f"  cat's CPU per MiB: fast reader {spread(cpu['cat'], '{:.1f}')} ms, "
                      f"at {SLOW_READER // 1000} KB/s {spread(cpu['cat slow'], '{:.1f}')} ms")
        u, cf = med["utf8"], med["cat forms"]
        print(f"delivery: the same with ASHTREK_CHARSET=utf-8 ({len(forms) / (1 << 20):.2f} MiB of UTF-8 on the line): "
              f"{spread(ms['utf8'])} ms, {u / med['door']:.2f} x the door with cp437, {u / c:.2f} x cat of the file; "
              f"cat of the UTF-8 forms {spread(ms['cat forms'])} ms, {u / cf:.2f} x that")
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    print(f"  reproduce: {command('delivery')} --deliveries {runs}")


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


FLOOD_LINES = ["terminal", "terminal-local", "fd", "tcp", "telnet-fd", "telnet-tcp"]


def flood_goal(kind):
    """The share of one core a flood may cost on a line of that kind: the
    local screen on a pty draws what the menu does meanwhile, telnet reads
    its commands."""
    return 15 if kind == "terminal-local" else 12 if kind.startswith("telnet") else 10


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
    on_pty = kind.startswith("terminal")
    local = Pty() if kind == "terminal-local" else None
    caller = Pty() if on_pty else SocketCaller(kind)
    pid = spawn(binary, ["38400", "1"], workdir, local=local, caller=caller) if on_pty \
        else spawn_on_socket(binary, ["38400", "1"], workdir, caller)
    drained = [local.master] if local else []
    try:
        if not on_pty and not caller.accept(30):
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
            readable, writable, _ = select.select([caller.master, *drained], [caller.master], [], 0.1)
            for fd in readable:  # whatever the door says (telnet answers, the local screen) is dropped
                try:
                    os.read(fd, 1 << 16)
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
        if local:
            local.close()
        shutil.rmtree(workdir, ignore_errors=True)


def report_flood(binary, seconds, kinds, rounds):
    cases = [(kind, pattern) for kind in kinds for pattern in FLOOD_PATTERNS
             if pattern != "telnet" or kind.startswith("telnet")]
    shares = {case: [] for case in cases}
    rates = {case: [] for case in cases}
    for _ in range(rounds):  # interleaved, so that all see the same machine
        for case in cases:
            share, rate = flood_once(binary, seconds, *case)
            shares[case].append(share)
            rates[case].append(rate)
    for kind, pattern in cases:
        share = statistics.median(shares[(kind, pattern)])
        goal = flood_goal(kind)
        where = "a terminal line, the local screen on a pty" if kind == "terminal-local" else f"a {kind} line"
        print(f"flood on {where} ({pattern}): the caller floods the title menu for {seconds:g} s: "
              f"{statistics.median(rates[(kind, pattern)]):.2f} MB/s taken by the line, the door used "
              f"{spread(shares[(kind, pattern)], '{:.1f}')} % of one core; goal <= {goal} %: "
              f"{'holds' if share <= goal else 'MISSES'}")
    print(f"  reproduce: {command('flood')} --flood-seconds {seconds:g} --flood-rounds {rounds} "
          f"[--flood-lines {','.join(FLOOD_LINES)}]")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", default=os.path.join(TOP, "build-bench", "ashtrek"))
    parser.add_argument("--only", default="idle,startup,memory,delivery,flood")
    parser.add_argument("--seconds", type=float, default=60.0, help="idle measurement length")
    parser.add_argument("--runs", type=int, default=30, help="start-up runs")
    parser.add_argument("--deliveries", type=int, default=9, help="delivery rounds")
    parser.add_argument("--flood-seconds", type=float, default=2.0, help="flood measurement length")
    parser.add_argument("--flood-rounds", type=int, default=9, help="flood rounds")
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
         "flood": lambda: report_flood(a.binary, a.flood_seconds, a.flood_lines.split(","), a.flood_rounds)}[part]()


if __name__ == "__main__":
    main()
