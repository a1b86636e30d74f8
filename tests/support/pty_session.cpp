#include "support/pty_session.h"

#ifdef ASHTREK_HAVE_VTERM

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <vterm.h>

extern char** environ;

namespace ashtrek::test {
namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

void AppendUtf8(std::string& out, std::uint32_t ch) {
  auto put = [&out](std::uint32_t v) { out.push_back(static_cast<char>(v)); };
  if (ch < 0x80) {
    put(ch);
  } else if (ch < 0x800) {
    put(0xC0 | (ch >> 6)), put(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    put(0xE0 | (ch >> 12)), put(0x80 | ((ch >> 6) & 0x3F)), put(0x80 | (ch & 0x3F));
  } else {
    put(0xF0 | (ch >> 18)), put(0x80 | ((ch >> 12) & 0x3F)), put(0x80 | ((ch >> 6) & 0x3F)),
        put(0x80 | (ch & 0x3F));
  }
}

int ColourIndex(const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return -2;  // an RGB colour: no palette index
}

ExitStatus StatusOf(int raw) {
  ExitStatus s;
  if (WIFEXITED(raw)) {
    s.Exited = true;
    s.Code = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    s.Signal = WTERMSIG(raw);
  }
  return s;
}

// The child's environment: the test's, without what would change how a
// terminal program behaves, then the options.
void PrepareEnvironment(const PtyOptions& o) {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG", "LANGUAGE", "COLUMNS", "LINES",
                           "TERMINFO", "TERMINFO_DIRS", "NCURSES_NO_UTF8_ACS"})
    unsetenv(name);
  setenv("TERM", o.Term.c_str(), 1);
  setenv("LANG", "C.UTF-8", 1);
  for (const auto& [name, value] : o.Env) setenv(name.c_str(), value.c_str(), 1);
  for (const auto& name : o.Unset) unsetenv(name.c_str());
}

}  // namespace

PtySession::PtySession(const std::string& program, PtyOptions options) {
  std::vector<std::string> args;
  args.push_back(program);
  for (const auto& a : options.Args) args.push_back(a);
  Start([&args, &program] {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execve(program.c_str(), argv.data(), environ);
    _exit(127);
  }, options);
}

PtySession::PtySession(const std::function<int()>& body, PtyOptions options) {
  Start([&body] {
    int code = body();
    std::fflush(nullptr);
    _exit(code);
  }, options);
}

void PtySession::Start(const std::function<void()>& inChild, const PtyOptions& options) {
  rows_ = options.Rows;
  columns_ = options.Columns;
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows_);
  ws.ws_col = static_cast<unsigned short>(columns_);
  if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return;
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

  vt_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &PtySession::OnOutput, this);
  screen_ = vterm_obtain_screen(vt_);
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks cb{};
    cb.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
      return PtySession::OnProp(static_cast<int>(prop), val, user);
    };
    return cb;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);

  pid_ = fork();
  if (pid_ == 0) {
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    dup2(slave_, STDIN_FILENO);
    dup2(slave_, STDOUT_FILENO);
    dup2(slave_, STDERR_FILENO);
    close(master_);
    if (slave_ > STDERR_FILENO) close(slave_);
    if (!options.WorkDir.empty() && chdir(options.WorkDir.c_str()) != 0) _exit(126);
    PrepareEnvironment(options);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGWINCH, SIGTSTP, SIGQUIT})
      signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    inChild();
    _exit(127);
  }
}

PtySession::~PtySession() {
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    int raw = 0;
    while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
  }
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
  if (vt_) vterm_free(vt_);
}

int PtySession::OnProp(int prop, void* value, void* user) {
  auto* self = static_cast<PtySession*>(user);
  auto* v = static_cast<VTermValue*>(value);
  if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible_ = v->boolean != 0;
  if (prop == VTERM_PROP_ALTSCREEN) self->altScreen_ = v->boolean != 0;
  return 1;
}

// The terminal's answers to the program's questions (cursor position and
// the like) go back to it as typed input.
void PtySession::OnOutput(const char* bytes, std::size_t len, void* user) {
  auto* self = static_cast<PtySession*>(user);
  self->Send(std::string_view(bytes, len));
}

void PtySession::Send(std::string_view bytes) {
  while (!bytes.empty() && master_ >= 0) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      // The program is not reading: take its output meanwhile.
      Pump(10);
    } else {
      return;
    }
  }
}

void PtySession::Kill(int signal) {
  if (pid_ > 0 && !status_) kill(pid_, signal);
}

void PtySession::Pump(int timeoutMs) {
  if (master_ < 0) return;
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return;
  char buf[8192];
  for (;;) {
    ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) {
      output_.append(buf, static_cast<std::size_t>(n));
      vterm_input_write(vt_, buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  vterm_screen_flush_damage(screen_);
}

bool PtySession::WaitFor(const std::function<bool()>& condition, int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    Pump(0);
    if (condition()) return true;
    int left = MsLeft(deadline);
    if (left == 0) return false;
    Pump(left < 50 ? left : 50);
  }
}

bool PtySession::WaitForText(std::string_view utf8, int timeoutMs) {
  return WaitFor([&] { return ScreenText().find(utf8) != std::string::npos; }, timeoutMs);
}

bool PtySession::WaitForRow(int row, std::string_view utf8, int timeoutMs) {
  return WaitFor([&] { return Row(row).find(utf8) != std::string::npos; }, timeoutMs);
}

std::optional<ExitStatus> PtySession::WaitExit(int timeoutMs) {
  if (pid_ <= 0) return std::nullopt;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!status_) {
    int raw = 0;
    pid_t r = waitpid(pid_, &raw, WNOHANG);
    if (r == pid_) {
      status_ = StatusOf(raw);
      break;
    }
    int left = MsLeft(deadline);
    if (left == 0) return std::nullopt;
    Pump(left < 20 ? left : 20);
  }
  Pump(0);
  return status_;
}

std::string PtySession::Row(int row) const {
  std::string text;
  std::size_t kept = 0;
  for (int c = 0; c < columns_; ++c) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, c}, &cell);
    if (cell.width == 0) continue;  // the right half of a wide character
    if (cell.chars[0] == 0) {
      text.push_back(' ');
      continue;
    }
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i) AppendUtf8(text, cell.chars[i]);
    kept = text.size();
  }
  text.resize(kept);
  return text;
}

std::string PtySession::ScreenText() const {
  std::string all;
  for (int r = 1; r <= rows_; ++r) all += Row(r) + "\n";
  return all;
}

ScreenCell PtySession::Cell(int column, int row) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  ScreenCell out;
  if (cell.chars[0] == 0) out.Text = " ";
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i) AppendUtf8(out.Text, cell.chars[i]);
  out.Foreground = ColourIndex(cell.fg, true);
  out.Background = ColourIndex(cell.bg, false);
  out.Bold = cell.attrs.bold;
  out.Blink = cell.attrs.blink;
  out.Reverse = cell.attrs.reverse;
  return out;
}

int PtySession::CursorColumn() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

int PtySession::CursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

bool PtySession::PenIsDefault() const {
  VTermState* state = vterm_obtain_state(vt_);
  VTermValue v{};
  for (VTermAttr a : {VTERM_ATTR_BOLD, VTERM_ATTR_BLINK, VTERM_ATTR_REVERSE}) {
    vterm_state_get_penattr(state, a, &v);
    if (v.boolean) return false;
  }
  vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &v);
  if (!VTERM_COLOR_IS_DEFAULT_FG(&v.color)) return false;
  vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &v);
  return VTERM_COLOR_IS_DEFAULT_BG(&v.color);
}

termios PtySession::Modes() const {
  termios t{};
  tcgetattr(slave_, &t);
  return t;
}

}  // namespace ashtrek::test

#endif  // ASHTREK_HAVE_VTERM
