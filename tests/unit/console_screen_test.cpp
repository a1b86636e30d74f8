// The console model on its own: writing, wrapping, scrolling inside the
// window, the control bytes it acts on, and the colour attribute.
#include "machine/console_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>

namespace ashtrek {
namespace {

std::string RowText(const ConsoleScreen& s, int row) {
  std::string out;
  for (int c = 1; c <= ConsoleScreen::kColumns; ++c) out.push_back(static_cast<char>(s.At(c, row).Char));
  return out;
}

// Fills every row with its own letter (row 1 'A', row 2 'B', ...).
void FillLetters(ConsoleScreen& s) {
  for (int r = 1; r <= ConsoleScreen::kRows; ++r) {
    s.GoTo(1, r);
    s.Write(std::string(ConsoleScreen::kColumns - 1, static_cast<char>('A' + r - 1)));
  }
}

TEST(ConsoleScreen, StartsBlankLightGreyWholeScreen) {
  ConsoleScreen s;
  EXPECT_EQ(s.TextAttr(), 0x07);
  EXPECT_EQ(s.CursorX(), 1);
  EXPECT_EQ(s.CursorY(), 1);
  EXPECT_EQ(s.WindowLeft(), 1);
  EXPECT_EQ(s.WindowTop(), 1);
  EXPECT_EQ(s.WindowRight(), 80);
  EXPECT_EQ(s.WindowBottom(), 25);
  EXPECT_EQ(s.At(1, 1), (Cell{' ', 0x07}));
  EXPECT_EQ(s.At(80, 25), (Cell{' ', 0x07}));
}

TEST(ConsoleScreen, GlyphsTakeCurrentAttributeAndWrapAtRightEdge) {
  ConsoleScreen s;
  s.SetForeground(14);
  s.SetBackground(1);
  s.Write(std::string(80, 'x') + "yz");
  EXPECT_EQ(s.At(80, 1), (Cell{'x', 0x1E}));
  EXPECT_EQ(s.At(1, 2), (Cell{'y', 0x1E}));
  EXPECT_EQ(s.Column(), 3);
  EXPECT_EQ(s.Row(), 2);
}

// Column 79 only moves the cursor to 80; the glyph in 80 wraps at once.
TEST(ConsoleScreen, LastColumnWrapsAsSoonAsItIsWritten) {
  ConsoleScreen s;
  s.GoTo(79, 10);
  s.Write("a");
  EXPECT_EQ(s.Column(), 80);
  EXPECT_EQ(s.Row(), 10);
  s.Write("b");
  EXPECT_EQ(s.Column(), 1);
  EXPECT_EQ(s.Row(), 11);
  s.Write("c");
  EXPECT_EQ(s.At(79, 10).Char, 'a');
  EXPECT_EQ(s.At(80, 10).Char, 'b');
  EXPECT_EQ(s.At(1, 11).Char, 'c');
  EXPECT_EQ(s.Column(), 2);

  // A line of exactly 80 glyphs and CR LF leaves an empty row under it.
  s.GoTo(1, 3);
  s.Write(std::string(80, 'q') + "\r\nn");
  EXPECT_EQ(RowText(s, 4), std::string(80, ' '));
  EXPECT_EQ(s.At(1, 5).Char, 'n');
}

TEST(ConsoleScreen, BottomRightCellScrollsTheWindow) {
  ConsoleScreen s;
  FillLetters(s);
  s.GoTo(80, 25);
  s.Write("!");
  EXPECT_EQ(RowText(s, 1), std::string(79, 'B') + " ");
  EXPECT_EQ(s.At(80, 24).Char, '!');
  EXPECT_EQ(RowText(s, 25), std::string(80, ' '));
  EXPECT_EQ(s.Column(), 1);
  EXPECT_EQ(s.Row(), 25);
}

TEST(ConsoleScreen, ScrollingStaysInsideTheWindow) {
  ConsoleScreen s;
  FillLetters(s);
  s.SetWindow(11, 3, 20, 5);  // 10 columns, 3 rows
  EXPECT_EQ(s.CursorX(), 11);
  EXPECT_EQ(s.CursorY(), 3);
  s.SetBackground(4);
  s.GoTo(1, 3);
  s.Write("\n");  // LF on the bottom row scrolls
  EXPECT_EQ(RowText(s, 3), std::string(79, 'C').replace(10, 10, std::string(10, 'D')) + " ");
  EXPECT_EQ(RowText(s, 4), std::string(79, 'D').replace(10, 10, std::string(10, 'E')) + " ");
  EXPECT_EQ(RowText(s, 5), std::string(79, 'E').replace(10, 10, std::string(10, ' ')) + " ");
  EXPECT_EQ(s.At(11, 5).Attr, 0x47);  // new bottom row in the current colours
  EXPECT_EQ(s.At(10, 5), (Cell{'E', 0x07}));
  EXPECT_EQ(RowText(s, 2), std::string(79, 'B') + " ");
  EXPECT_EQ(RowText(s, 6), std::string(79, 'F') + " ");

  // Wrapping at the window's right edge, and scrolling again.
  s.Write("0123456789ab");
  EXPECT_EQ(s.At(11, 4).Char, '0');  // the row holding 0-9 scrolled up to 4
  EXPECT_EQ(s.At(20, 4).Char, '9');
  EXPECT_EQ(s.At(11, 5).Char, 'a');
  EXPECT_EQ(s.At(21, 5).Char, 'E');
  EXPECT_EQ(s.Column(), 3);
  EXPECT_EQ(s.Row(), 3);
}

TEST(ConsoleScreen, ControlBytes) {
  ConsoleScreen s;
  s.GoTo(5, 7);
  EXPECT_EQ(s.Write("\a\a"), 2);  // bells do not move
  EXPECT_EQ(s.Column(), 5);
  EXPECT_EQ(s.At(5, 7).Char, ' ');
  s.Write("ab\b");  // BS moves left without erasing
  EXPECT_EQ(s.Column(), 6);
  EXPECT_EQ(s.At(6, 7).Char, 'b');
  s.Write("\n");  // LF keeps the column
  EXPECT_EQ(s.Column(), 6);
  EXPECT_EQ(s.Row(), 8);
  s.Write("\r");
  EXPECT_EQ(s.Column(), 1);
  EXPECT_EQ(s.Write("\b"), 0);  // nothing in the first column
  EXPECT_EQ(s.Column(), 1);
  EXPECT_EQ(s.Row(), 8);

  // Everything else is a glyph.
  const std::string glyphs{'\0', '\t', '\f', '\x1a', '\x1b', '\xf9'};
  s.Write(glyphs);
  for (std::size_t i = 0; i < glyphs.size(); ++i)
    EXPECT_EQ(s.At(static_cast<int>(i) + 1, 8).Char, static_cast<std::uint8_t>(glyphs[i])) << i;
  EXPECT_EQ(s.Column(), 7);
}

// What erase-line sends: from column 80, BS blank BS eighty times.
TEST(ConsoleScreen, BackspaceBlankBackspaceFromColumn80BlanksColumns1To79) {
  ConsoleScreen s;
  s.GoTo(1, 4);
  s.Write(std::string(80, 'x'));
  s.GoTo(80, 4);
  for (int i = 0; i < 80; ++i) s.Write("\b \b");
  EXPECT_EQ(RowText(s, 4), std::string(79, ' ') + "x");
  EXPECT_EQ(s.Column(), 1);
  EXPECT_EQ(s.Row(), 4);
  EXPECT_EQ(RowText(s, 5), std::string(80, ' '));  // no wrap, no scroll
}

// Runs of BS blank BS are done at once; written byte by byte they take the
// plain way. Both leave the same cells and cursor, in any window (one
// column wide, it wraps at every blank), from any column, cut off anywhere.
TEST(ConsoleScreen, BackspaceBlankRunsActAsTheirBytesOneByOne) {
  std::string steps;
  for (int i = 0; i < 90; ++i) steps += "\b \b";
  const struct {
    int x1, y1, x2, y2;
  } windows[] = {{1, 1, 80, 25}, {10, 3, 30, 8}, {20, 1, 21, 25}, {5, 5, 5, 9}};
  for (const auto& w : windows) {
    for (int column : {1, 2, 7, 21}) {
      for (std::size_t length : {std::size_t{1}, std::size_t{3}, std::size_t{4}, std::size_t{5},
                                 std::size_t{20}, std::size_t{240}, std::size_t{241}, steps.size()}) {
        const std::string bytes = steps.substr(0, length) + "ab";
        ConsoleScreen whole, single;
        for (ConsoleScreen* s : {&whole, &single}) {
          FillLetters(*s);
          s->SetWindow(w.x1, w.y1, w.x2, w.y2);
          s->SetBackground(1);
          s->GoTo(static_cast<std::uint8_t>(column), 2);
        }
        whole.Write(bytes);
        for (char c : bytes) single.Write(std::string(1, c));
        const auto where = testing::Message() << w.x1 << "-" << w.x2 << " from " << column << ", " << length;
        EXPECT_EQ(whole.CursorX(), single.CursorX()) << where;
        EXPECT_EQ(whole.CursorY(), single.CursorY()) << where;
        for (int r = 1; r <= ConsoleScreen::kRows; ++r)
          for (int c = 1; c <= ConsoleScreen::kColumns; ++c)
            ASSERT_EQ(whole.At(c, r), single.At(c, r)) << where << " at " << c << "," << r;
      }
    }
  }
}

TEST(ConsoleScreen, GoToIsWindowRelativeAndIgnoresPositionsOutside) {
  ConsoleScreen s;
  s.SetWindow(1, 1, 80, 23);
  s.GoTo(10, 5);
  for (auto [c, r] : {std::pair{0, 5}, {10, 0}, {81, 5}, {10, 24}, {255, 255}}) {
    s.GoTo(c, r);
    EXPECT_EQ(s.Column(), 10) << c << "," << r;
    EXPECT_EQ(s.Row(), 5) << c << "," << r;
  }
  s.SetWindow(1, 24, 80, 25);
  s.GoTo(3, 2);
  EXPECT_EQ(s.CursorX(), 3);
  EXPECT_EQ(s.CursorY(), 25);
  EXPECT_EQ(s.Row(), 2);
  s.GoTo(1, 3);
  EXPECT_EQ(s.Row(), 2);

  // A rectangle that does not fit is ignored.
  for (auto [x1, y1, x2, y2] :
       {std::tuple{0, 1, 80, 25}, {1, 1, 81, 25}, {1, 1, 80, 26}, {5, 1, 4, 25}, {1, 9, 80, 8}}) {
    s.SetWindow(x1, y1, x2, y2);
    EXPECT_EQ(s.WindowTop(), 24);
    EXPECT_EQ(s.CursorY(), 25);
  }
}

TEST(ConsoleScreen, ClearBlanksOnlyTheWindowInCurrentColours) {
  ConsoleScreen s;
  FillLetters(s);
  s.SetWindow(1, 24, 80, 25);
  s.SetBackground(7);
  s.SetForeground(0);
  s.GoTo(5, 2);
  s.Clear();
  EXPECT_EQ(s.At(1, 24), (Cell{' ', 0x70}));
  EXPECT_EQ(s.At(80, 25), (Cell{' ', 0x70}));
  EXPECT_EQ(s.At(1, 23), (Cell{'W', 0x07}));
  EXPECT_EQ(s.Column(), 1);
  EXPECT_EQ(s.Row(), 1);
}

TEST(ConsoleScreen, ColourAttribute) {
  struct Step {
    bool foreground;
    int colour;
    std::uint8_t attr;
  };
  // Applied in order from 07h.
  const Step steps[] = {
      {true, 14, 0x0E},  {false, 1, 0x1E},  {true, 23, 0x97},  // 23: colour 7, blinking
      {false, 0, 0x87},                                        // background keeps the blink
      {true, 12, 0x0C},                                        // below 16 clears it
      {false, 7, 0x7C},  {false, 21, 0xDC},                    // background 21: 5, blinking
      {true, 255, 0xDF}, {true, 0, 0x50},
  };
  ConsoleScreen s;
  for (const Step& st : steps) {
    if (st.foreground)
      s.SetForeground(st.colour);
    else
      s.SetBackground(st.colour);
    EXPECT_EQ(s.TextAttr(), st.attr) << (st.foreground ? "fg " : "bg ") << st.colour;
  }
}

}  // namespace
}  // namespace ashtrek
