/*
 * Turns the bytes the other side writes on a terminal line into a screen a test can read. Pump
 * alone reads the line: it keeps the raw bytes in received_ and feeds them to libvterm, whose
 * cells, cursor and pen the reading methods then query. Nothing runs in the background, so the
 * screen moves on only while Pump runs, called directly or from the waits, Send, Flood or Resize.
 * The emulator's own replies go the other way, through OnOutput to Send.
 */
#include "support/pty_screen.h"

#ifdef ASHTREK_HAVE_VTERM

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <chrono>

namespace ashtrek::test {
namespace {

using Clock = std::chrono::steady_clock;

// The default is tested first because libvterm marks it with a flag beside the colour's type, so a
// default colour can carry an index or RGB value as well.
int ColourIndex(const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return -2;  // an RGB colour: no palette index
}

}  // namespace

// The lead byte's high bits tell the length, and each later byte carries six bits. U+00E9 takes
// the two-byte branch: 0xE9 >> 6 is 3, giving 0xC3, and the low bits 0x29 give 0xA9.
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

PtyScreen::PtyScreen(ScreenOptions options)
    : rows_(options.Rows), columns_(options.Columns), answers_(options.Answers) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows_);
  ws.ws_col = static_cast<unsigned short>(columns_);
  char name[128] = {};
  if (options.Fd >= 0) {
    // The screen owns this descriptor from here on. slave_ stays -1, so Open() is false.
    master_ = options.Fd;
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  } else if (openpty(&master_, &slave_, name, nullptr, &ws) == 0) {
    slavePath_ = name;
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    // Pump reads until nothing is left, so a blocking master would hang it there.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  } else {
    master_ = slave_ = -1;
  }

  vt_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &PtyScreen::OnOutput, this);
  screen_ = vterm_obtain_screen(vt_);
  // Static because libvterm keeps the pointer to this table, not a copy of it.
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks cb{};
    cb.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
      return PtyScreen::OnProp(static_cast<int>(prop), val, user);
    };
    return cb;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  if (options.AltScreen) vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

PtyScreen::~PtyScreen() {
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
  if (vt_) vterm_free(vt_);
}

void PtyScreen::CloseMaster() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

void PtyScreen::Resize(int columns, int rows) {
  Pump(0);  // what came before is shown at the old size
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vt_, rows, columns);
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(columns);
  if (master_ >= 0) ioctl(master_, TIOCSWINSZ, &ws);
}

std::string PtyScreen::Shown(const char* bytes, std::size_t len) { return std::string(bytes, len); }

int PtyScreen::OnProp(int prop, void* value, void* user) {
  auto* self = static_cast<PtyScreen*>(user);
  auto* v = static_cast<VTermValue*>(value);
  if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible_ = v->boolean != 0;
  if (prop == VTERM_PROP_ALTSCREEN) self->altScreen_ = v->boolean != 0;
  return 1;
}

// Replies arise while Pump feeds the emulator, so a question is answered only once the test pumps.
void PtyScreen::OnOutput(const char* bytes, std::size_t len, void* user) {
  auto* self = static_cast<PtyScreen*>(user);
  if (self->answers_) self->Send(std::string_view(bytes, len));
}

// Returns when all bytes are taken; on a closed master or any error but EINTR and EAGAIN the rest
// is dropped.
void PtyScreen::Send(std::string_view bytes) {
  while (!bytes.empty() && master_ >= 0) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      Pump(10);  // the other side is not reading: take its output meanwhile
    } else {
      return;
    }
  }
}

// The unit must not be empty, or the block never fills. The last repeat is cut to fit: "ab" with a
// chunk of 5 gives "ababa". After a partial write the next one starts at the block's beginning
// again, so only the count is exact, not the pattern across writes.
std::size_t PtyScreen::Flood(std::string_view unit, std::size_t chunk, int ms) {
  std::string bytes;
  while (bytes.size() < chunk) bytes.append(unit);
  bytes.resize(chunk);
  std::size_t sent = 0;
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (master_ >= 0 && Clock::now() < end) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      // Waits for either direction: the other side may be stuck writing until its output is taken.
      // The 10 ms bound lets the loop look at the end time again.
      pollfd p{master_, POLLIN | POLLOUT, 0};
      poll(&p, 1, 10);
      if (p.revents & POLLIN) Pump(0);
    } else if (!(n < 0 && errno == EINTR)) {
      break;
    }
  }
  Pump(0);
  return sent;
}

void PtyScreen::Pump(int timeoutMs) {
  if (master_ < 0) {
    // Sleeps the time away, so that WaitFor does not spin on a closed line.
    if (timeoutMs > 0) poll(nullptr, 0, timeoutMs);
    return;
  }
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return;
  char buf[8192];
  for (;;) {
    ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) {
      received_.append(buf, static_cast<std::size_t>(n));
      // Only the emulator gets what a subclass changes; received_ already holds the original
      // bytes.
      const std::string shown = Shown(buf, static_cast<std::size_t>(n));
      vterm_input_write(vt_, shown.data(), shown.size());
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN (all read for now), end of file and real errors all end the loop here.
    break;
  }
  vterm_screen_flush_damage(screen_);
}

// The condition is tested at least once, even with no time given. Waits are cut into slices of at
// most 50 ms so that a condition that does not depend on output is noticed too: on a silent line,
// 120 ms becomes about 50, 50 and 20.
bool PtyScreen::WaitFor(const std::function<bool()>& condition, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    Pump(0);
    if (condition()) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    Pump(left < 50 ? static_cast<int>(left) : 50);
  }
}

// Rows are joined by newlines, so text that wraps onto the next row is not found as one piece.
bool PtyScreen::WaitForText(std::string_view utf8, int timeoutMs) {
  return WaitFor([&] { return ScreenText().find(utf8) != std::string::npos; }, timeoutMs);
}

bool PtyScreen::WaitForRow(int row, std::string_view utf8, int timeoutMs) {
  return WaitFor([&] { return Row(row).find(utf8) != std::string::npos; }, timeoutMs);
}

// Empty cells are added as spaces, but kept moves only past cells that hold a character, so the
// final resize cuts the empty tail. "AB", an empty cell, "C" and empty cells give "AB C". A space
// that was really written counts as a character and stays.
std::string PtyScreen::Row(int row) const {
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

std::string PtyScreen::ScreenText() const {
  std::string all;
  for (int r = 1; r <= rows_; ++r) all += Row(r) + "\n";
  return all;
}

ScreenCell PtyScreen::Cell(int column, int row) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  ScreenCell out;
  if (cell.chars[0] == 0) out.Text = " ";
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i) AppendUtf8(out.Text, cell.chars[i]);
  // Reverse is reported by itself; the two colours are not swapped for it.
  out.Foreground = ColourIndex(cell.fg, true);
  out.Background = ColourIndex(cell.bg, false);
  out.Bold = cell.attrs.bold;
  out.Blink = cell.attrs.blink;
  out.Reverse = cell.attrs.reverse;
  return out;
}

int PtyScreen::CursorColumn() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

int PtyScreen::CursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

// Asks the terminal state, not a cell, since the pen may have changed with nothing written since.
bool PtyScreen::PenIsDefault() const {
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

// Without a slave the call fails and the zeroed struct is returned.
termios PtyScreen::Modes() const {
  termios t{};
  tcgetattr(slave_, &t);
  return t;
}

}  // namespace ashtrek::test

#endif  // ASHTREK_HAVE_VTERM
