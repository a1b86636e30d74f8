// The local console: 80 x 25 cells of a character and a PC text attribute,
// a text window, a cursor and the current colours. This is the machine's
// screen as the door sees it; a display front-end only shows it.
//
// Coordinates given to and returned by the window operations are 1-based
// and relative to the current window. Cell access is by absolute 1-based
// column and row.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace ashtrek {

// A PC text attribute: bits 0-3 foreground, bits 4-6 background, bit 7 blink.
struct Cell {
  std::uint8_t Char = ' ';
  std::uint8_t Attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

class ConsoleScreen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  ConsoleScreen();

  // The rectangle becomes the window and the cursor goes to its top-left.
  // A rectangle that does not fit the screen is ignored.
  void SetWindow(int x1, int y1, int x2, int y2);
  // Blanks the window in the current colours; cursor to its top-left.
  void Clear();
  // Window-relative; a position outside the window (0 included) is ignored.
  void GoTo(int column, int row);
  int Column() const { return cursorX_ - winX1_ + 1; }
  int Row() const { return cursorY_ - winY1_ + 1; }
  // 16 or more gives the low four bits, blinking.
  // The foreground: 16 or more gives the low four bits, blinking; below 16
  // the blink bit clears.
  void SetForeground(int colour) {
    std::uint8_t fg = static_cast<std::uint8_t>(colour & 0x0F);
    if (colour >= 16) fg |= kBlink;
    attr_ = static_cast<std::uint8_t>((attr_ & 0x70) | fg);
  }
  // The background has three bits; 16 or more also sets blinking. Below 16
  // the blink bit stays as the foreground left it, so a blinking foreground
  // survives the background being set after it.
  void SetBackground(int colour) {
    std::uint8_t a = static_cast<std::uint8_t>((attr_ & 0x8F) | ((colour & 0x07) << 4));
    if (colour >= 16) a |= kBlink;
    attr_ = a;
  }
  // The attribute that setting this foreground, then this background, gives.
  static std::uint8_t AttrFor(int foreground, int background) {
    int attr = (foreground & 0x0F) | ((background & 0x07) << 4);
    if (foreground >= 16 || background >= 16) attr |= 0x80;
    return static_cast<std::uint8_t>(attr);
  }

  // Writes bytes at the cursor: BEL rings (Write returns how many bells),
  // BS moves left within the window, CR to the first column, LF one row
  // down; every other byte is a glyph. Wraps at the window's right edge and
  // scrolls the window at its bottom.
  int Write(std::string_view bytes) {
    // One glyph at a time is how most bytes come (screen files).
    if (bytes.size() == 1 && static_cast<std::uint8_t>(bytes[0]) > kLastControl) {
      PutGlyph(static_cast<std::uint8_t>(bytes[0]));
      return 0;
    }
    return WriteBytes(bytes);
  }
  // One byte above CR: what Write does with it, without the checks.
  void WriteGlyph(std::uint8_t glyph) { PutGlyph(glyph); }
  // The same with every byte a glyph, control bytes included: nothing
  // rings and nothing moves the cursor but the writing itself.
  void WriteGlyphs(std::string_view bytes);

  const Cell& At(int column, int row) const { return cells_[row - 1][column - 1]; }
  // The cursor in absolute screen coordinates.
  int CursorX() const { return cursorX_; }
  int CursorY() const { return cursorY_; }
  std::uint8_t TextAttr() const { return attr_; }
  int WindowLeft() const { return winX1_; }
  int WindowTop() const { return winY1_; }
  int WindowRight() const { return winX2_; }
  int WindowBottom() const { return winY2_; }

 private:
  static constexpr std::uint8_t kBlink = 0x80;
  static constexpr std::uint8_t kLastControl = 13;  // CR: above it every byte is a glyph

  int WriteBytes(std::string_view bytes);
  std::size_t EraseSteps(std::string_view rest);
  void ScrollUp();
  void PutGlyph(std::uint8_t b) {
    cells_[cursorY_ - 1][cursorX_ - 1] = Cell{b, attr_};
    if (++cursorX_ > winX2_) {
      cursorX_ = winX1_;
      NewLine();
    }
  }
  void NewLine();

  std::array<std::array<Cell, kColumns>, kRows> cells_{};
  int winX1_ = 1, winY1_ = 1, winX2_ = kColumns, winY2_ = kRows;
  int cursorX_ = 1, cursorY_ = 1;
  std::uint8_t attr_ = 0x07;
};

}  // namespace ashtrek
