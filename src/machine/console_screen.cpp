#include "machine/console_screen.h"

#include <algorithm>

#include "base/control_bytes.h"

namespace ashtrek {

// Wrapping model. A glyph written in the window's last column moves the
// cursor past the edge at once: it goes to the first column of the next
// row, and on the bottom row the window scrolls there and then, the way the
// PC's text console (and the record the ANSI emulator keeps) behaves. There
// is no "pending wrap" state: the cursor always stands on the cell the next
// glyph will fill. Consequences the rest of the door relies on:
//  - writing into column 79 only moves the cursor to column 80, so erase-line
//    (go to column 80, then BS blank BS eighty times) blanks columns 1-79,
//    never touches column 80 and ends in column 1;
//  - a line of exactly 80 glyphs followed by CR LF leaves an empty row
//    under it, and filling the bottom-right cell scrolls the window.

ConsoleScreen::ConsoleScreen() {
  // Cells start blank in light grey on black (Cell's defaults); the current
  // colours are those of the cell under the cursor, without blinking.
  attr_ = cells_[cursorY_ - 1][cursorX_ - 1].Attr & 0x7F;
}

void ConsoleScreen::SetWindow(int x1, int y1, int x2, int y2) {
  if (x1 < 1 || y1 < 1 || x2 > kColumns || y2 > kRows || x1 > x2 || y1 > y2) return;
  winX1_ = x1;
  winY1_ = y1;
  winX2_ = x2;
  winY2_ = y2;
  cursorX_ = x1;
  cursorY_ = y1;
}

void ConsoleScreen::Clear() {
  for (int y = winY1_; y <= winY2_; ++y)
    for (int x = winX1_; x <= winX2_; ++x) cells_[y - 1][x - 1] = Cell{' ', attr_};
  cursorX_ = winX1_;
  cursorY_ = winY1_;
}

void ConsoleScreen::GoTo(int column, int row) {
  if (column < 1 || row < 1) return;
  int x = winX1_ + column - 1;
  int y = winY1_ + row - 1;
  if (x > winX2_ || y > winY2_) return;
  cursorX_ = x;
  cursorY_ = y;
}

void ConsoleScreen::ScrollUp() {
  const int left = winX1_ - 1, width = winX2_ - winX1_ + 1;
  for (int y = winY1_; y < winY2_; ++y)
    std::copy_n(cells_[y].begin() + left, width, cells_[y - 1].begin() + left);
  std::fill_n(cells_[winY2_ - 1].begin() + left, width, Cell{' ', attr_});
}

void ConsoleScreen::NewLine() {
  if (cursorY_ < winY2_)
    ++cursorY_;
  else
    ScrollUp();
}

int ConsoleScreen::WriteBytes(std::string_view bytes) {
  int bells = 0;
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    auto b = static_cast<std::uint8_t>(bytes[i]);
    if (b > kLastControl) {
      // A run of glyphs up to the window's edge: the cells of one row.
      Cell* cell = &cells_[cursorY_ - 1][cursorX_ - 1];
      const std::uint8_t attr = attr_;
      const int room = winX2_ - cursorX_ + 1;
      int k = 0;
      for (; k < room && i < n; ++i, ++k) {
        const auto glyph = static_cast<std::uint8_t>(bytes[i]);
        if (glyph <= kLastControl) break;
        cell[k] = Cell{glyph, attr};
      }
      cursorX_ += k;
      if (cursorX_ > winX2_) {
        cursorX_ = winX1_;
        NewLine();
      }
      continue;
    }
    ++i;
    switch (b) {
      case kBell: ++bells; break;
      case kBackspace:
        if (cursorX_ > winX1_) --cursorX_;
        i += EraseSteps(bytes.substr(i));
        break;
      case kReturn: cursorX_ = winX1_; break;
      case kLineFeed: NewLine(); break;
      default: PutGlyph(b); break;
    }
  }
  return bells;
}

// After a BS, the rest of steps of BS blank BS that follow it, done at
// once (the ANSI emulator erases a line with eighty of them). Each step
// from a column right of the window's left edge blanks the column left of
// it and ends there; from the left edge it blanks that column and stays. A
// window one column wide wraps at every blank and is left to the bytes.
// Returns how many bytes it took.
std::size_t ConsoleScreen::EraseSteps(std::string_view rest) {
  if (winX2_ == winX1_) return 0;
  std::size_t steps = 0;
  const std::size_t at = EraseStepsAfterBackspace(rest, steps);
  if (at == 0) return 0;
  // The first BS has moved the cursor already: it stands on the first
  // column to blank.
  const int last = cursorX_;
  const int reach =
      static_cast<int>(std::min<std::size_t>(steps, static_cast<std::size_t>(cursorX_ - winX1_ + 1)));
  const int first = last - reach + 1;
  Cell* row = cells_[cursorY_ - 1].data();
  std::fill(row + first - 1, row + last, Cell{' ', attr_});
  cursorX_ = first;
  return at;
}

void ConsoleScreen::WriteGlyphs(std::string_view bytes) {
  for (char ch : bytes) PutGlyph(static_cast<std::uint8_t>(ch));
}

}  // namespace ashtrek
