#include "platform/linux_platform.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/fossil_registers.h"
#include "platform/cp437.h"
#include "platform/signals.h"
#include "platform/steady_clock.h"

namespace ashtrek::linux_platform {
namespace {

// A long display stays live without a repaint for every byte.
constexpr std::int64_t kPaintIntervalMs = 30;
// How often a console write looks for a Ctrl-C typed meanwhile.
constexpr std::int64_t kBreakCheckIntervalMs = 5;

// The descriptors a wait sleeps on, each waited on for input; a closed one
// (-1) is left out and has no place.
struct WaitSet {
  pollfd fds[3];
  int n = 0;
  int Add(int fd) {
    if (fd < 0) return -1;
    fds[n] = pollfd{fd, POLLIN, 0};
    return n++;
  }
  int Poll(int timeoutMs) { return poll(fds, static_cast<nfds_t>(n), timeoutMs); }
  bool Ready(int at) const { return at >= 0 && fds[at].revents != 0; }
};

bool CodesetIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// The screen speaks UTF-8: the user's character type when it is UTF-8,
// else a UTF-8 one, so that every glyph of the code page can be shown.
bool PrepareLocale() {
  std::setlocale(LC_CTYPE, "");
  if (!CodesetIsUtf8() && !std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "en_US.UTF-8");
  return CodesetIsUtf8();
}

// Both descriptors are the same terminal device. A descriptor opened
// through /dev/tty has that name's device number, so the terminal's own
// number is asked of the terminal where the system can tell it.
bool SameTerminal(int a, int b) {
  if (a < 0 || b < 0 || !isatty(a) || !isatty(b)) return false;
  unsigned int da = 0, db = 0;
  if (ioctl(a, TIOCGDEV, &da) == 0 && ioctl(b, TIOCGDEV, &db) == 0) return da == db;
  struct stat sa {
  }, sb{};
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  return sa.st_rdev == sb.st_rdev;
}

// The descriptor is open and is not the same file, pipe or terminal as the
// other one.
bool ElsewhereThan(int fd, int other) {
  struct stat a {
  }, b{};
  if (fstat(fd, &a) != 0) return false;
  if (fstat(other, &b) != 0) return true;
  if (isatty(fd) && isatty(other)) return !SameTerminal(fd, other);
  return a.st_dev != b.st_dev || a.st_ino != b.st_ino;
}

// The descriptor is a terminal, and it is this process's controlling one.
bool IsControllingTerminal(int fd) { return isatty(fd) && tcgetsid(fd) == getsid(0); }

// Writes everything, waiting (not spinning) on a descriptor that would
// block; a terminal that has gone away just loses the bytes.
void WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, 1000) <= 0) return;
    } else {
      return;
    }
  }
}

std::optional<termios> ModesOf(int fd) {
  termios t{};
  if (fd < 0 || tcgetattr(fd, &t) != 0) return std::nullopt;
  return t;
}

}  // namespace

LocalTerminal LocalTerminal::FromStandardStreams() {
  LocalTerminal t;
  t.ScreenFd = isatty(STDOUT_FILENO) ? STDOUT_FILENO : -1;
  t.KeyboardFd = isatty(STDIN_FILENO) ? STDIN_FILENO : -1;
  return t;
}

LinuxPlatform::LinuxPlatform(LocalTerminal local)
    : standard_(local),
      screenFd_(local.ScreenFd),
      keyboardFd_(local.KeyboardFd),
      keys_(PrepareLocale()),
      clock_([this](int realMs) { return SleepInPause(realMs); }) {
  InstallSignalHandlers();
  sameTerminal_ = SameTerminal(screenFd_, keyboardFd_);
}

LinuxPlatform::~LinuxPlatform() {
  SetKeyboardWatch({}, {});
  LeaveTerminal(false);
}

void LinuxPlatform::Install(Machine& machine) {
  machine.TheDisplay = this;
  machine.TheKeyboard = this;
  machine.TheClock = &clock_;
  machine.TheRandom = &random_;
  machine.TheHost = this;
  machine.TheFiles = &files_;
  screen_ = &machine.Screen;
  lastCursorX_ = machine.Screen.CursorX();
  lastCursorY_ = machine.Screen.CursorY();
  SetKeyboardWatch([this] { return keyboardFd_; },
                   [this] {
                     ReadKeyboard(false);
                     return keys_.BreakSeen();
                   });
}

void LinuxPlatform::UseLineDriver(std::unique_ptr<FossilDriver> driver) {
  driver_ = std::move(driver);
  TheMachine().TheDriver = driver_.get();
}

// ---- the local side

// The terminals get back the modes they had before we changed them; keys
// typed meanwhile and never read are dropped rather than left to the shell.
void LinuxPlatform::RestoreModes() {
  if (keyboardModes_) tcsetattr(keyboardModes_->Fd, TCSAFLUSH, &keyboardModes_->Modes);
  if (screenModes_) tcsetattr(screenModes_->Fd, TCSAFLUSH, &screenModes_->Modes);
  keyboardModes_.reset();
  screenModes_.reset();
  keyboardRaw_ = false;
}

void LinuxPlatform::ReleaseLocalSide() {
  FlushNotices();  // what the view showed goes nowhere else
  view_.Close();
  RestoreModes();
  if (ownedFd_ >= 0) close(ownedFd_);
  ownedFd_ = -1;
  UpdateNotices();
}

void LinuxPlatform::UpdateNotices() {
  if (screenFd_ < 0 && sessionStarted_)
    TakeNotices(DisplayNotices::None, screen_);
  else if (view_.IsOpen())
    TakeNotices(DisplayNotices::Batched, screen_);
  else
    TakeNotices(DisplayNotices::Each, screen_);
}

void LinuxPlatform::FlushNotices() {
  if (screen_) FlushWritten(*screen_);
}

void LinuxPlatform::CallerUsesStandardStreams() {
  ConsoleAttention = 1;  // what CheckSignals acts on may have changed
  lineActive_ = true;
  callerOnStandardStreams_ = true;
  if (standardStreamsHeld_) {
    standardStreamsHeld_ = false;  // off them already
    return;
  }
  MoveOffStandardStreams();
}

void LinuxPlatform::CallerMayUseStandardStreams() {
  if (callerOnStandardStreams_ || standardStreamsHeld_) return;
  standardStreamsHeld_ = true;
  MoveOffStandardStreams();
}

// The local side leaves the standard streams: for the controlling terminal
// when that is another terminal, else for nowhere.
void LinuxPlatform::MoveOffStandardStreams() {
  ConsoleAttention = 1;
  const bool started = sessionStarted_;
  ReleaseLocalSide();
  screenFd_ = keyboardFd_ = -1;
  sameTerminal_ = false;
  sessionStarted_ = false;
  plainWritten_ = false;
  plainAtLineStart_ = true;
  keys_ = KeyDecoder(CodesetIsUtf8());
  int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty >= 0) {
    if (isatty(tty) && !IsControllingTerminal(STDIN_FILENO) && !IsControllingTerminal(STDOUT_FILENO) &&
        !SameTerminal(tty, STDIN_FILENO) && !SameTerminal(tty, STDOUT_FILENO)) {
      ownedFd_ = screenFd_ = keyboardFd_ = tty;
      sameTerminal_ = true;
    } else {
      close(tty);
    }
  }
  if (started && screen_) StartFullScreen(*screen_);
  UpdateNotices();
}

// The session starts and no caller's line took the standard streams: they
// are the local screen and keyboard after all.
void LinuxPlatform::BackOnStandardStreams() {
  ConsoleAttention = 1;  // a hang-up held back meanwhile is acted on now
  standardStreamsHeld_ = false;
  ReleaseLocalSide();
  screenFd_ = standard_.ScreenFd;
  keyboardFd_ = standard_.KeyboardFd;
  sameTerminal_ = SameTerminal(screenFd_, keyboardFd_);
  plainWritten_ = false;
  plainAtLineStart_ = true;
  keyboardHangup_ = false;
  keys_ = KeyDecoder(CodesetIsUtf8());
  UpdateNotices();
}

void LinuxPlatform::StartFullScreen(const ConsoleScreen& screen) {
  if (standardStreamsHeld_) BackOnStandardStreams();
  sessionStarted_ = true;
  ClearWindowSizeChanged();
  if (screenFd_ >= 0) {
    if (auto m = ModesOf(screenFd_)) screenModes_ = SavedModes{screenFd_, *m};
    const bool keysHere = sameTerminal_ && keyboardFd_ >= 0;
    if (view_.Open(screenFd_, keysHere)) {
      if (keysHere) keyboardRaw_ = true;
    }
  }
  if (keyboardFd_ >= 0 && !keyboardRaw_) RawKeyboard();
  dirty_ = true;
  if (view_.IsOpen()) Paint(screen);
  UpdateNotices();
}

void LinuxPlatform::RawKeyboard() {
  auto m = ModesOf(keyboardFd_);
  if (!m) return;
  keyboardModes_ = SavedModes{keyboardFd_, *m};
  termios raw = *m;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(keyboardFd_, TCSANOW, &raw) == 0) keyboardRaw_ = true;
}

void LinuxPlatform::LeaveTerminal(bool reprint) {
  if (left_) return;
  left_ = true;
  FlushNotices();
  const bool full = view_.IsOpen();
  const int fd = screenFd_;
  view_.Close();
  UpdateNotices();
  RestoreModes();
  if (driver_) driver_->Release();
  if (fd >= 0) {
    if (full && reprint) {
      std::string line = lastLine_.Text();
      if (!line.empty()) WriteAll(fd, Cp437ToUtf8(line) + "\r\n");
    } else if (!full && plainWritten_ && !plainAtLineStart_) {
      WriteAll(fd, "\r\n");
    }
  }
  if (ownedFd_ >= 0) close(ownedFd_);
  ownedFd_ = -1;
}

// ---- display

void LinuxPlatform::WritePlain(std::string_view bytes) {
  if (screenFd_ < 0 || bytes.empty()) return;
  WriteAll(screenFd_, Cp437ToUtf8(bytes, true));
  for (char c : bytes) {
    if (c == '\n')
      plainAtLineStart_ = true;
    else if (c != '\a')
      plainAtLineStart_ = false;
  }
  plainWritten_ = true;
}

void LinuxPlatform::Paint(const ConsoleScreen& screen) {
  if (WindowSizeChanged()) {
    ClearWindowSizeChanged();
    view_.Resized();
  }
  view_.Paint(screen);
  dirty_ = false;
  lastPaintMs_ = SteadyMs();
}

void LinuxPlatform::Written(const ConsoleScreen& screen, std::string_view bytes) {
  screen_ = &screen;
  // Headless once the session is under way: nothing to draw or keep.
  if (screenFd_ < 0 && sessionStarted_) return;
  lastLine_.Written(bytes);
  lastCursorX_ = screen.CursorX();
  lastCursorY_ = screen.CursorY();
  if (!view_.IsOpen()) {
    WritePlain(bytes);
    return;
  }
  dirty_ = true;
  if (PaintDue()) Paint(screen);
}

// Written and Changed come often (for every batch of writes and every
// cursor move): the clock is asked only every so many of them whether the
// view is due for a repaint.
bool LinuxPlatform::PaintDue() {
  if (++changesSinceClock_ < kChangesPerClockCheck) return false;
  changesSinceClock_ = 0;
  return SteadyMs() - lastPaintMs_ >= kPaintIntervalMs;
}

void LinuxPlatform::Changed(const ConsoleScreen& screen) {
  screen_ = &screen;
  if (screenFd_ < 0 && sessionStarted_) return;
  if (screen.CursorX() != lastCursorX_ || screen.CursorY() != lastCursorY_) lastLine_.Moved();
  lastCursorX_ = screen.CursorX();
  lastCursorY_ = screen.CursorY();
  // The door's first clear: the full-screen view takes over.
  if (!sessionStarted_) {
    StartFullScreen(screen);
    return;
  }
  if (!view_.IsOpen()) return;
  dirty_ = true;
  if (PaintDue()) Paint(screen);
}

// While the full-screen view is up (the notices are batched then): the
// last line as the bytes and moves would leave it one by one, and one
// repaint check for them all.
void LinuxPlatform::WrittenAndMoved(const ConsoleScreen& screen, std::string_view bytes,
                                    const std::uint16_t* moves, std::size_t count) {
  if (!view_.IsOpen()) return Display::WrittenAndMoved(screen, bytes, moves, count);
  screen_ = &screen;
  std::size_t from = 0;
  for (std::size_t i = 0; i < count; ++i) {
    lastLine_.Written(bytes.substr(from, moves[i] - from));
    lastLine_.Moved();
    from = moves[i];
  }
  lastLine_.Written(bytes.substr(from));
  lastCursorX_ = screen.CursorX();
  lastCursorY_ = screen.CursorY();
  dirty_ = true;
  changesSinceClock_ += static_cast<int>(count);
  if (PaintDue()) Paint(screen);
}

void LinuxPlatform::Bell() {
  if (view_.IsOpen())
    view_.Bell();
  else if (screenFd_ >= 0)
    WriteAll(screenFd_, "\a");
}

void LinuxPlatform::Present(const ConsoleScreen& screen) {
  screen_ = &screen;
  FlushWritten(screen);
  if (view_.IsOpen() && (dirty_ || WindowSizeChanged())) Paint(screen);
}

void LinuxPlatform::Report(std::string_view line) {
  if (screenFd_ >= 0) return;  // the sysop has it on the screen
  const std::string plain = Plain(line);
  if (StandardErrorIsALog()) {
    WriteAll(STDERR_FILENO, "ashtrek: " + plain + "\n");
    return;
  }
  openlog("ashtrek", LOG_PID, LOG_USER);
  syslog(LOG_ERR, "%s", plain.c_str());
  closelog();
}

void LinuxPlatform::Hint(std::string_view line) { hint_ = Plain(line); }

// On a terminal the sysop reads the notice after the door, below its
// screen; a log has it at once.
void LinuxPlatform::Notice(std::string_view line) {
  // Once a session: the title is shown again at every visit of the menu.
  if (std::find(noticed_.begin(), noticed_.end(), line) != noticed_.end()) return;
  noticed_.emplace_back(line);
  if (!Headless() && StandardErrorIsASysopsTerminal()) {
    held_.push_back(Plain(line));
    return;
  }
  if (StandardErrorIsALog()) {
    WriteAll(STDERR_FILENO, "ashtrek: " + Plain(line) + "\n");
    return;
  }
  openlog("ashtrek", LOG_PID, LOG_USER);
  syslog(LOG_WARNING, "%s", Plain(line).c_str());
  closelog();
}

// The notices held and the end report's hint, on a terminal once the door
// has given it back.
void LinuxPlatform::WriteHeldLines(bool withHint) {
  if (!StandardErrorIsASysopsTerminal()) return;
  std::string lines;
  for (const std::string& line : held_) lines += "ashtrek: " + line + "\n";
  if (withHint && !hint_.empty()) lines += "ashtrek: " + hint_ + "\n";
  held_.clear();
  WriteAll(STDERR_FILENO, lines);
}

std::string LinuxPlatform::Plain(std::string_view line) {
  std::string plain(line);
  for (char& c : plain)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return plain;
}

// The standard error leads somewhere a sysop reads: it is open, not the
// null device, and not the caller's line.
bool LinuxPlatform::StandardErrorIsALog() const {
  struct stat err {};
  struct stat null {};
  if (fstat(STDERR_FILENO, &err) != 0) return false;
  if (S_ISCHR(err.st_mode) && stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) &&
      err.st_rdev == null.st_rdev)
    return false;
  return !StandardErrorIsTheCallers();
}

bool LinuxPlatform::StandardErrorIsTheCallers() const {
  if ((callerOnStandardStreams_ || standardStreamsHeld_) &&
      (!ElsewhereThan(STDERR_FILENO, STDIN_FILENO) || !ElsewhereThan(STDERR_FILENO, STDOUT_FILENO)))
    return true;
  const int line = driver_ ? driver_->WaitFd() : -1;
  return line >= 0 && !ElsewhereThan(STDERR_FILENO, line);
}

bool LinuxPlatform::StandardErrorIsASysopsTerminal() const {
  return isatty(STDERR_FILENO) == 1 && !StandardErrorIsTheCallers();
}

// ---- keyboard

void LinuxPlatform::ReadKeyboard(bool throttled) {
  if (keyboardFd_ < 0) return;
  const std::int64_t now = SteadyMs();
  if (throttled && now - lastKeyboardReadMs_ < kBreakCheckIntervalMs) return;
  lastKeyboardReadMs_ = now;
  for (;;) {
    pollfd p{keyboardFd_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return;
    if (p.revents & POLLNVAL) return KeyboardLost();
    char buf[256];
    ssize_t n = read(keyboardFd_, buf, sizeof buf);
    if (n > 0) {
      keys_.Feed(std::string_view(buf, static_cast<std::size_t>(n)), now);
      if (keys_.BreakSeen()) ConsoleAttention = 1;
      if (static_cast<std::size_t>(n) < sizeof buf) return;
      continue;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // A cooked terminal's end of input (Ctrl-D) is no hang-up.
    if (n == 0 && !keyboardRaw_ && !(p.revents & (POLLHUP | POLLERR))) return;
    return KeyboardLost();
  }
}

// The keyboard's terminal went away. Without a caller the session has
// lost its sysop; in door mode the caller carries on.
void LinuxPlatform::KeyboardLost() {
  keyboardFd_ = -1;
  keyboardHangup_ = true;
  ConsoleAttention = 1;
}

bool LinuxPlatform::BreakPending() {
  ReadKeyboard(true);
  return InterruptReceived() || keys_.BreakSeen();
}

// Asked on every pass of an input wait, so the keyboard itself is read only
// every few milliseconds here: the wait reads it before it blocks anyway.
bool LinuxPlatform::KeyWaiting() {
  ReadKeyboard(true);
  if (InterruptReceived() || keys_.BreakSeen()) return true;
  return !keys_.Empty() && keys_.HasKey(SteadyMs());
}

std::uint8_t LinuxPlatform::ReadKey() {
  for (;;) {
    ReadKeyboard(false);
    if (InterruptReceived() || keys_.BreakSeen()) return 0;
    if (auto key = keys_.Take(SteadyMs())) return *key;
    if (screen_) Present(*screen_);
    Idle(keyboardFd_, -1, -1);
  }
}

// ---- pauses

// One sleep of a pause (SystemClock::Delay), realMs at most: a break, or a
// lost carrier once a line is active, ends the pause; a resized window is
// painted meanwhile, and keys typed wait in the queue.
bool LinuxPlatform::SleepInPause(int realMs) {
  WaitSet set;
  const int wakeAt = set.Add(SignalWakeFd());
  const int keyboardAt = set.Add(keyboardFd_);
  if (set.Poll(realMs) <= 0) return false;
  if (set.Ready(wakeAt)) {
    DrainSignalWake();
    CheckSignals();
    // A break or a lost carrier is acted on at the next write: no
    // reason to sleep on until then.
    if (InterruptReceived() || (lineActive_ && HangupReceived())) return true;
    if (WindowSizeChanged() && view_.IsOpen() && screen_) Paint(*screen_);
  }
  if (set.Ready(keyboardAt)) {
    ReadKeyboard(false);
    if (keys_.BreakSeen()) return true;
    CheckSignals();
  }
  return false;
}

// ---- host

void LinuxPlatform::Idle(int keyboardFd, int lineFd, int timeoutMs) {
  CheckSignals();
  const bool ours = keyboardFd >= 0 && keyboardFd == keyboardFd_;
  if (InterruptReceived() || keys_.BreakSeen()) return;
  if (ours) {
    ReadKeyboard(false);
    if (keys_.HasKey(SteadyMs()) || keys_.BreakSeen()) return;
    if (keyboardFd_ < 0) return CheckSignals();
  }
  WaitSet set;
  const int wakeAt = set.Add(SignalWakeFd());
  const int keyboardAt = set.Add(keyboardFd);
  set.Add(lineFd);
  int timeout = RealWaitMs(timeoutMs);
  if (ours) {
    // A partial escape sequence is decided when its wait is over.
    int w = keys_.PendingWaitMs(SteadyMs());
    if (w >= 0 && (timeout < 0 || w < timeout)) timeout = w;
  }
  set.Poll(timeout);
  if (set.Ready(wakeAt)) DrainSignalWake();
  if (ours && set.Ready(keyboardAt)) ReadKeyboard(false);
  CheckSignals();
}

void LinuxPlatform::CheckSignals() {
  if (const int sig = EndingSignal()) DieOf(sig);
  // While the standard streams may still be the caller's, a hang-up there
  // waits for the answer: a lost carrier, or the end of a local session.
  if (!lineActive_ && !standardStreamsHeld_ && (HangupReceived() || keyboardHangup_)) DieOf(SIGHUP);
}

void LinuxPlatform::DieOf(int sig) {
  LeaveTerminal(false);
  WriteHeldLines(false);
  std::fflush(nullptr);
  SetDisposition(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);
}

void LinuxPlatform::Exit(int code) {
  if (screen_) Present(*screen_);
  LeaveTerminal(code != 0);
  WriteHeldLines(code != 0);
  std::fflush(nullptr);
  std::exit(code);
}

}  // namespace ashtrek::linux_platform
