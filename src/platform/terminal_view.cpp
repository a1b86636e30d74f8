#include "platform/terminal_view.h"

#include <curses.h>
// tputs; the capability names it defines as macros are not used here.
#include <term.h>
#undef columns
#undef lines
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>

#include "base/pc_colours.h"
#include "platform/cp437.h"

namespace ashtrek::linux_platform {
namespace {

constexpr int kLightGrey = 7;  // curses white: the PC's normal text colour

int ForegroundColours(ColourDepth depth) { return depth == ColourDepth::Sixteen ? 16 : 8; }

// Where a capability sent with tputs goes: the view's own terminal. (putp
// would send it to the standard output, which may be the caller's line.)
std::FILE* capabilityOut = nullptr;
int PutCapabilityByte(int c) { return std::fputc(c, capabilityOut); }

}  // namespace

ColourDepth ChooseDepth(bool hasColours, int colours, int colourPairs) {
  if (!hasColours) return ColourDepth::Mono;
  if (colours >= 16 && colourPairs >= 128) return ColourDepth::Sixteen;
  if (colours >= 8 && colourPairs >= 64) return ColourDepth::Eight;
  return ColourDepth::Mono;
}

int CursesColour(int pcColour) { return kAnsiToPcColour[pcColour & 7] + (pcColour & 8); }

int PairCount(ColourDepth depth) { return depth == ColourDepth::Mono ? 1 : ForegroundColours(depth) * 8; }

// Every foreground and background combination has its pair. They are
// numbered so that light grey on black, the most common, is pair 0, which
// curses lets us set only as the default colours; so a terminal with just
// 64 pairs still holds all 8 x 8 combinations.
CellLook LookOf(ColourDepth depth, std::uint8_t attribute) {
  CellLook look;
  int fg = attribute & 0x0F;
  int bg = (attribute >> 4) & 0x07;
  look.Blink = (attribute & 0x80) != 0;
  switch (depth) {
    case ColourDepth::Mono:
      look.Bold = fg >= 8;
      look.Reverse = bg != 0;
      return look;
    case ColourDepth::Eight:
      look.Bold = fg >= 8;
      fg &= 7;
      break;
    case ColourDepth::Sixteen: break;
  }
  int n = PairCount(depth);
  int k = CursesColour(fg) + ForegroundColours(depth) * CursesColour(bg);
  look.Pair = (k + n - kLightGrey) % n;
  return look;
}

void PairColours(ColourDepth depth, int pair, int& foreground, int& background) {
  if (depth == ColourDepth::Mono) {
    foreground = background = -1;
    return;
  }
  int n = PairCount(depth);
  int k = (pair + kLightGrey) % n;
  foreground = k % ForegroundColours(depth);
  background = k / ForegroundColours(depth);
}

ViewArea AreaFor(int lines, int columns) {
  ViewArea area;
  area.Rows = std::clamp(lines, 0, ConsoleScreen::kRows);
  area.Columns = std::clamp(columns, 0, ConsoleScreen::kColumns);
  area.FirstRow = ConsoleScreen::kRows - std::max(area.Rows, 1) + 1;
  return area;
}

bool TerminalView::Open(int fd, bool keyboardHere) {
  Close();
  int outFd = dup(fd), inFd = dup(fd);
  out_ = outFd >= 0 ? fdopen(outFd, "w") : nullptr;
  in_ = inFd >= 0 ? fdopen(inFd, "r") : nullptr;
  if (!out_ || !in_) {
    if (out_)
      std::fclose(out_);
    else if (outFd >= 0)
      close(outFd);
    if (in_)
      std::fclose(in_);
    else if (inFd >= 0)
      close(inFd);
    out_ = in_ = nullptr;
    return false;
  }
  // An unknown terminal type still gets a picture: most terminals today
  // understand xterm's sequences, and a PC-style "ansi" is the last try.
  const char* term = std::getenv("TERM");
  if (term && *term) screen_ = newterm(term, out_, in_);
  if (!screen_) screen_ = newterm("xterm", out_, in_);
  if (!screen_) screen_ = newterm("ansi", out_, in_);
  if (!screen_) {
    std::fclose(out_);
    std::fclose(in_);
    out_ = in_ = nullptr;
    return false;
  }
  set_term(screen_);
  // A terminal that cannot put the cursor anywhere (a "dumb" one) cannot
  // show a screen; the caller writes plain lines to it instead.
  const char* address = tigetstr(const_cast<char*>("cup"));
  if (!address || address == reinterpret_cast<const char*>(-1)) {
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
    std::fclose(out_);
    std::fclose(in_);
    out_ = in_ = nullptr;
    return false;
  }
  fd_ = fd;
  if (keyboardHere)
    raw();
  else
    cbreak();
  noecho();
  nonl();
  // The keys are read elsewhere; curses must neither read them nor hold
  // back its output while some are waiting.
  typeahead(-1);
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);

  depth_ = ColourDepth::Mono;
  if (has_colors() && start_color() == OK) {
    depth_ = ChooseDepth(true, COLORS, COLOR_PAIRS);
    if (depth_ != ColourDepth::Mono && assume_default_colors(COLOR_WHITE, COLOR_BLACK) != OK)
      depth_ = ColourDepth::Mono;
    for (int p = 1; p < PairCount(depth_); ++p) {
      int f, b;
      PairColours(depth_, p, f, b);
      init_pair(static_cast<short>(p), static_cast<short>(f), static_cast<short>(b));
    }
  }
  cursorShown_ = -1;
  resized_ = false;
  return true;
}

void TerminalView::Resized() { resized_ = true; }

void TerminalView::Paint(const ConsoleScreen& screen) {
  if (!screen_) return;
  set_term(screen_);
  if (resized_) {
    resized_ = false;
    struct winsize ws {};
    if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      resizeterm(ws.ws_row, ws.ws_col);
      clearok(curscr, TRUE);
    }
  }
  const ViewArea area = AreaFor(LINES, COLS);
  const int rows = area.Rows, columns = area.Columns;
  cchar_t line[ConsoleScreen::kColumns];
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const Cell& cell = screen.At(c + 1, area.FirstRow + r);
      CellLook look = LookOf(depth_, cell.Attr);
      attr_t attrs = A_NORMAL;
      if (look.Bold) attrs |= A_BOLD;
      if (look.Blink) attrs |= A_BLINK;
      if (look.Reverse) attrs |= A_REVERSE;
      wchar_t glyph[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.Char)), L'\0'};
      setcchar(&line[c], glyph, attrs, static_cast<short>(look.Pair), nullptr);
    }
    mvwadd_wchnstr(stdscr, r, 0, line, columns);
  }
  const int cx = screen.CursorX() - 1, cy = screen.CursorY() - area.FirstRow;
  const int show = (cx < columns && cy >= 0 && cy < rows) ? 1 : 0;
  if (show) wmove(stdscr, cy, cx);
  if (show != cursorShown_) {
    curs_set(show);
    cursorShown_ = show;
  }
  wnoutrefresh(stdscr);
  doupdate();
}

void TerminalView::Bell() {
  if (!screen_) return;
  set_term(screen_);
  beep();
}

void TerminalView::Close() {
  if (!screen_) return;
  set_term(screen_);
  if (cursorShown_ == 0) curs_set(1);
  endwin();
  // Leaving the alternate screen brings back the cursor a terminal saved
  // on entering it, which with some terminals includes the colours of a
  // later save: end with the attributes plainly off.
  const char* off = tigetstr(const_cast<char*>("sgr0"));
  if (off && off != reinterpret_cast<const char*>(-1)) {
    capabilityOut = out_;
    tputs(off, 1, PutCapabilityByte);
    std::fflush(out_);
  }
  delscreen(screen_);
  screen_ = nullptr;
  std::fclose(out_);
  std::fclose(in_);
  out_ = in_ = nullptr;
  fd_ = -1;
}

}  // namespace ashtrek::linux_platform
