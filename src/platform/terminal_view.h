// Shows the console's 80 x 25 cells on a real terminal through curses: the
// sixteen PC colours, blinking, every byte as its code page 437 glyph, and
// the cursor where the console has it. A terminal of any size shows what
// fits (see AreaFor); a change of size is fitted at the next paint.
#pragma once

#include <cstdint>
#include <cstdio>

#include "machine/console_screen.h"

struct screen;  // the curses screen

namespace ashtrek::linux_platform {

// How a terminal's colours are used.
enum class ColourDepth {
  Mono,     // no colours: reverse video for a coloured background, bold for bright
  Eight,    // eight colours; the bright foregrounds are bold
  Sixteen,  // sixteen colours
};

// The depth for a terminal with these capabilities: sixteen colours need 16
// colours and 128 colour pairs, eight need 8 and 64 (pair 0 is one of them).
ColourDepth ChooseDepth(bool hasColours, int colours, int colourPairs);

// The curses colour number (0 black, 1 red, 2 green, 3 yellow, 4 blue,
// 5 magenta, 6 cyan, 7 white; 8-15 bright) of a PC colour (0 black, 1 blue,
// 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey; 8-15 bright).
int CursesColour(int pcColour);

// How one PC attribute is drawn.
struct CellLook {
  int Pair = 0;
  bool Bold = false;
  bool Blink = false;
  bool Reverse = false;
};
CellLook LookOf(ColourDepth depth, std::uint8_t attribute);
// The colours of a pair as LookOf numbers them (curses numbers; -1 for
// none): pair 0 is light grey on black in every depth.
void PairColours(ColourDepth depth, int pair, int& foreground, int& background);
int PairCount(ColourDepth depth);

// The part of the console a terminal of lines x columns shows. A short
// terminal drops rows from the top, so that the status bar at the bottom
// stays in view; a narrow one cuts every row at its right edge; a larger
// one shows the console at its top left and leaves the rest blank.
struct ViewArea {
  int FirstRow = 1;  // the console row on the terminal's first row
  int Rows = 0;      // how many console rows are shown
  int Columns = 0;   // and how many columns of each
};
ViewArea AreaFor(int lines, int columns);

class TerminalView {
 public:
  TerminalView() = default;
  ~TerminalView() { Close(); }
  TerminalView(const TerminalView&) = delete;
  TerminalView& operator=(const TerminalView&) = delete;

  // Takes over the terminal on fd. With keyboardHere the keys are read from
  // the same terminal: it goes to raw mode (Ctrl-C is a byte); otherwise it
  // only stops echoing, and Ctrl-C there stays a signal. False when curses
  // cannot drive the terminal or the terminal cannot address its cursor.
  bool Open(int fd, bool keyboardHere);
  bool IsOpen() const { return screen_ != nullptr; }
  void Paint(const ConsoleScreen& screen);
  void Bell();
  // The terminal changed its size: the next paint fits the new one.
  void Resized();
  // Gives the terminal back: the alternate screen left, the modes it had,
  // the cursor visible and the colours reset.
  void Close();

 private:
  int fd_ = -1;
  ::screen* screen_ = nullptr;
  std::FILE* out_ = nullptr;
  std::FILE* in_ = nullptr;
  ColourDepth depth_ = ColourDepth::Mono;
  int cursorShown_ = -1;
  bool resized_ = false;
};

}  // namespace ashtrek::linux_platform
