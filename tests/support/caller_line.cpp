#include "support/caller_line.h"

#ifdef ASHTREK_HAVE_VTERM

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

#include <vterm.h>

namespace ashtrek::test {
namespace {

using Clock = std::chrono::steady_clock;

// Code page 437, bytes 80h-FFh.
constexpr char32_t kHighGlyphs[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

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

// What a caller's ANSI terminal makes of the bytes, as input for libvterm.
// Like the PC's ANSI driver it homes the cursor when it clears the screen,
// by a form feed or by ESC [ 2 J (matched across reads in *clearMatched).
std::string AsCallerTerminal(const char* bytes, std::size_t len, int* clearMatched) {
  static constexpr char kClear[] = "\x1b[2J";
  std::string out;
  out.reserve(len + len / 2);
  for (std::size_t i = 0; i < len; ++i) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    if (b == 0x0C)
      out += "\x1b[2J\x1b[H";
    else if (b >= 0x80)
      AppendUtf8(out, kHighGlyphs[b - 0x80]);
    else
      out.push_back(static_cast<char>(b));
    if (b == static_cast<std::uint8_t>(kClear[*clearMatched]))
      ++*clearMatched;
    else
      *clearMatched = b == 0x1B ? 1 : 0;
    if (*clearMatched == 4) {
      out += "\x1b[H";
      *clearMatched = 0;
    }
  }
  return out;
}

}  // namespace

CallerLine::CallerLine(int columns, int rows) : rows_(rows), columns_(columns) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows_);
  ws.ws_col = static_cast<unsigned short>(columns_);
  char name[128] = {};
  if (openpty(&master_, &slave_, name, nullptr, &ws) != 0) {
    master_ = slave_ = -1;
    return;
  }
  path_ = name;
  // Neither end may leak into a door: a door holding a caller's master
  // would keep that line from ever hanging up.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

  vt_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, [](const char*, std::size_t, void*) {}, nullptr);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
}

CallerLine::~CallerLine() {
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
  if (vt_) vterm_free(vt_);
}

void CallerLine::Send(std::string_view bytes) {
  while (!bytes.empty() && master_ >= 0) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      Pump(10);  // the door is not reading: take its output meanwhile
    } else {
      return;
    }
  }
}

void CallerLine::HangUp() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

void CallerLine::Pump(int timeoutMs) {
  if (master_ < 0) {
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
      const std::string shown = AsCallerTerminal(buf, static_cast<std::size_t>(n), &clearMatched_);
      vterm_input_write(vt_, shown.data(), shown.size());
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  vterm_screen_flush_damage(screen_);
}

bool CallerLine::WaitFor(const std::function<bool()>& condition, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    Pump(0);
    if (condition()) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    Pump(left < 50 ? static_cast<int>(left) : 50);
  }
}

bool CallerLine::WaitForText(std::string_view utf8, int timeoutMs) {
  return WaitFor([&] { return ScreenText().find(utf8) != std::string::npos; }, timeoutMs);
}

bool CallerLine::WaitForRow(int row, std::string_view utf8, int timeoutMs) {
  return WaitFor([&] { return Row(row).find(utf8) != std::string::npos; }, timeoutMs);
}

std::string CallerLine::Row(int row) const {
  std::string text;
  std::size_t kept = 0;
  for (int c = 0; c < columns_; ++c) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, c}, &cell);
    if (cell.width == 0) continue;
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

std::string CallerLine::ScreenText() const {
  std::string all;
  for (int r = 1; r <= rows_; ++r) all += Row(r) + "\n";
  return all;
}

int CallerLine::CursorColumn() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

int CallerLine::CursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

termios CallerLine::Modes() const {
  termios t{};
  tcgetattr(slave_, &t);
  return t;
}

}  // namespace ashtrek::test

#endif  // ASHTREK_HAVE_VTERM
