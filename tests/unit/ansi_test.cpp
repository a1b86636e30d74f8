// The local ANSI emulator, case by case: bytes in, then the emulator's
// record, the console's cursor and colours, and the cells that matter.
#include "door/ansi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/console.h"
#include "support/scripted_platform.h"

namespace ashtrek {
namespace {

using test::ScriptedPlatform;

const std::string E = "\x1b";

ConsoleScreen& Screen() { return TheMachine().Screen; }

// Feeds bytes through the emulator in texts of at most 255 bytes.
void Feed(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size(); i += Text::kMax)
    LocalAnsiWrite(Text(bytes.substr(i, Text::kMax)));
}

std::string ConsoleRowText(int row) {
  std::string s;
  for (int c = 1; c <= ConsoleScreen::kColumns; ++c) s.push_back(static_cast<char>(Screen().At(c, row).Char));
  return s;
}

// The main window the game uses under its status bar.
constexpr bool kGameWindow = true;

// ---- cursor record and console cursor ----------------------------------

struct CursorCase {
  const char* name;
  bool gameWindow;        // console window rows 1-23 instead of the whole screen
  std::string setup;      // bytes fed first
  std::string input;      // the bytes under test
  int column, row;        // Ansi.Column, Ansi.Row afterwards
  int conColumn, conRow;  // ConsoleColumn(), ConsoleRow() afterwards
};

// "K" in a setup parks the console cursor in column 1 while the record
// keeps its column, so a later go-to to the record is visible.
const CursorCase kCursorCases[] = {
    // CUU / CUD / CUF / CUB
    {"up bare", false, E + "[5;10H", E + "[A", 10, 4, 10, 4},
    {"up below 1 ignored", false, E + "[3;10H", E + "[3A", 10, 3, 10, 3},
    {"up to row 1", false, E + "[3;10H", E + "[2A", 10, 1, 10, 1},
    {"up 0 goes to record", false, E + "[5;10H" + E + "[K", E + "[0A", 10, 5, 10, 5},
    {"up lower case", false, E + "[10;10H", E + "[5a", 10, 5, 10, 5},
    {"up low 16 bits of 65537", false, E + "[5;10H", E + "[65537A", 10, 4, 10, 4},
    {"up one-char parameter counts 1", false, E + "[10;10H", E + "5A", 10, 9, 10, 9},
    {"up without [ needs a number", false, E + "[10;10H", E + "A", 10, 10, 10, 10},
    {"up from row 0 at start", false, "", E + "[A", 0, 0, 1, 1},
    {"down at 25 ignored", false, E + "[25;10H", E + "[B", 10, 25, 10, 25},
    {"down from 24", false, E + "[24;10H", E + "[B", 10, 25, 10, 25},
    {"down to 25 outside game window", kGameWindow, E + "[22;10H", E + "[3B", 10, 25, 10, 22},
    {"right at 80 ignored", false, E + "[5;80H", E + "[C", 80, 5, 80, 5},
    {"right 5 from 76 ignored", false, E + "[5;76H", E + "[5C", 76, 5, 76, 5},
    {"right 5 from 75", false, E + "[5;75H", E + "[5C", 80, 5, 80, 5},
    {"left at 1 ignored", false, E + "[5;1H", E + "[D", 1, 5, 1, 5},
    {"left from 2", false, E + "[5;2H", E + "[D", 1, 5, 1, 5},
    {"left junk field ignored", false, E + "[5;9H", E + "[;D", 9, 5, 9, 5},
    // CUP
    {"position", false, "", E + "[10;20H", 20, 10, 20, 10},
    {"position lower case; f is not H", false, "", E + "[10;20f" + E + "[3;4h", 4, 3, 4, 3},
    {"position row only ignored", false, E + "[2;3H", E + "[10H", 3, 2, 3, 2},
    {"position ;5 is one field", false, E + "[2;3H", E + "[;5H", 3, 2, 3, 2},
    {"position bare ignored", false, E + "[2;3H", E + "[H", 3, 2, 3, 2},
    {"position row 257 low 8 bits", false, "", E + "[257;10H", 10, 257, 10, 1},
    {"position outside window", kGameWindow, E + "[2;3H", E + "[24;1H", 1, 24, 3, 2},
    // SCP / RCP
    {"save and restore", false, E + "[10;20H" + E + "[s" + E + "[1;1H", E + "[u", 20, 10, 20, 10},
    {"save and restore upper case", false, E + "[7;8H" + E + "[S" + E + "[1;1H", E + "[U", 8, 7, 8, 7},
    {"restore outside window", kGameWindow, E + "[24;5H" + E + "[s" + E + "[3;3H", E + "[u", 5, 24, 3, 3},
    {"restore before any save", false, E + "[3;3H", E + "[u", 0, 0, 3, 3},
    // ED
    {"erase display 2", false, E + "[5;5Hxyz", E + "[2J", 1, 1, 1, 1},
    {"erase display 0 ignored", false, E + "[5;5H", E + "[0J" + E + "[J" + E + "[1J", 5, 5, 5, 5},
    // EL
    {"erase line keeps column", false, E + "[5;40H", E + "[K", 40, 5, 1, 5},
    // plain bytes
    {"three bytes from 79", false, E + "[10;79H", "abc", 2, 11, 2, 11},
    {"wrap at row 25 keeps 25", false, E + "[25;80H", "a", 1, 25, 1, 25},
    {"wrap at row 24 goes to 25", false, E + "[24;80H", "a", 1, 25, 1, 25},
    {"wrap below the screen keeps the row", false, E + "[30;80H", "a", 1, 30, 2, 1},
    {"three bytes below the screen keep the row", false, E + "[30;79H", "abc", 2, 30, 4, 1},
    // The record is signed 16-bit: past 32767 the column wraps to -32768,
    // which is no column past 80, so no row is taken.
    {"byte at column 32767", false, E + "[5;32767H", "x", -32768, 5, 2, 1},
    {"bytes from column 32767", false, E + "[5;32767H", "xyz", -32766, 5, 4, 1},
    {"tab at 80", false, E + "[10;80H", "\t", 82, 10, 2, 11},
    {"tab at 80 then a byte", false, E + "[10;80H", "\tx", 1, 11, 3, 11},
    {"backspace", false, E + "[5;5H", "\b", 4, 5, 4, 5},
    {"backspace at 1 sends nothing", kGameWindow, E + "[5;5H" + E + "[24;1H", "\b", 1, 24, 5, 5},
    {"backspace from 0 at start", false, "", "\b", -1, 0, 1, 1},
    {"carriage return", false, E + "[5;40H", "\r", 1, 5, 1, 5},
    {"line feed", false, E + "[5;40H", "\n", 1, 6, 1, 6},
    {"line feed at 25", false, E + "[25;40H", "\n", 1, 25, 1, 25},
    {"line feed from 24", false, E + "[24;40H", "\n", 1, 25, 1, 25},
    {"line feed below the screen goes on", false, E + "[30;40H", "\n", 1, 31, 1, 2},
    {"line feed below game window", kGameWindow, E + "[23;40H", "\n\n", 1, 25, 1, 23},
    {"bell counts a column", false, E + "[5;5H", "\a", 6, 5, 5, 5},
    {"form feed", false, E + "[5;5H" + E + "[30;1H", "\f", 1, 1, 1, 1},
    {"first byte at start", false, "", "x", 1, 0, 2, 1},
    // the sequence machine
    {"ESC ESC", false, E + "[5;5H", E + E + "[2J", 1, 1, 1, 1},
    {"ESC blank swallowed", false, E + "[5;5H", E + " ", 5, 5, 5, 5},
    {"ESC CR swallowed", false, E + "[5;5H", E + "\r", 5, 5, 5, 5},
    {"ESC LF swallowed", false, E + "[5;5H", E + "\n", 5, 5, 5, 5},
    {"? ends the sequence", false, E + "[5;5H", E + "[?7h", 7, 5, 7, 5},
    {"unknown final", false, E + "[5;5H", E + "[2Z", 5, 5, 5, 5},
};

TEST(AnsiEmulator, CursorTable) {
  for (const CursorCase& c : kCursorCases) {
    SCOPED_TRACE(c.name);
    ScriptedPlatform p;
    AnsiReset();
    if (c.gameWindow) ConsoleSetWindow(1, 1, 80, 23);
    Feed(c.setup);
    Feed(c.input);
    EXPECT_EQ(Ansi.Column, c.column);
    EXPECT_EQ(Ansi.Row, c.row);
    EXPECT_EQ(ConsoleColumn(), c.conColumn);
    EXPECT_EQ(ConsoleRow(), c.conRow);
    EXPECT_FALSE(Ansi.InEscape);
    EXPECT_TRUE(Ansi.ParamText.empty());
  }
}

// ---- colours -------------------------------------------------------------

struct ColourCase {
  const char* name;
  std::vector<std::string> texts;  // each given to LocalAnsiWrite on its own
  int foreground, background;
  bool bold;
  std::uint8_t attr;  // the console attribute the next glyph gets
};

const ColourCase kColourCases[] = {
    {"start", {}, 15, 0, false, 0x0F},
    {"combined", {E + "[0;1;33;44m"}, 6, 1, true, 0x1E},
    {"lower case m", {E + "[0;31;42m"}, 4, 2, false, 0x24},
    {"1M is bold, not delete-line", {E + "[0;34m" + E + "[1M"}, 1, 0, true, 0x09},
    {"bold before any colour blinks 7", {E + "[1m"}, 15, 0, true, 0x87},
    {"a colour after it replaces it", {E + "[1;32m"}, 2, 0, true, 0x0A},
    {"reset clears bold", {E + "[1;32m" + E + "[0m"}, 7, 0, false, 0x07},
    {"5 and 7 change nothing", {E + "[0;36m" + E + "[5m" + E + "[7m"}, 3, 0, false, 0x03},
    {"38 and 48 change nothing", {E + "[0;36m" + E + "[38;48m"}, 3, 0, false, 0x03},
    {"black on white", {E + "[30m" + E + "[47m"}, 0, 7, false, 0x70},
    {"white on black", {E + "[0;34;41m" + E + "[37;40m"}, 7, 0, false, 0x07},
    // Art that set a background and bold: 0 gives back grey on black.
    {"reset gives back the black background", {E + "[1;33;44m", E + "[0m"}, 7, 0, false, 0x07},
    {"a colour code gives back the black background", {E + "[1;33;44m" + E + "[0;31m"}, 4, 0, false, 0x04},
    {"empty fields skipped", {E + "[0;;35;;41m"}, 5, 4, false, 0x45},
    {"a field's number taken in 16 bits: 65536 is 0", {E + "[1;31;65536m"}, 7, 0, false, 0x07},
    {"a field of ten digits after fields read", {E + "[1;31;0000000042m"}, 4, 2, true, 0x2C},
    {"split across texts", {E + "[1;", "31m"}, 4, 0, true, 0x0C},
    {"split after ESC", {E, "[", "0;3", "2m"}, 2, 0, false, 0x02},
};

TEST(AnsiEmulator, ColourTable) {
  for (const ColourCase& c : kColourCases) {
    SCOPED_TRACE(c.name);
    ScriptedPlatform p;
    AnsiReset();
    for (const std::string& t : c.texts) LocalAnsiWrite(Text(t));
    EXPECT_EQ(Ansi.Foreground, c.foreground);
    EXPECT_EQ(Ansi.Background, c.background);
    EXPECT_EQ(Ansi.Bold, c.bold);
    if (!c.texts.empty()) {
      EXPECT_EQ(Screen().TextAttr(), c.attr);  // SGR applied them
    }
    Feed("x");
    EXPECT_EQ(Screen().At(1, 1), (Cell{'x', c.attr}));
  }
}

// The colours are applied again before each glyph, form feed and SGR, so
// a direct console writer in between (the status bar) cannot leave its own.
TEST(AnsiEmulator, ColoursAreReappliedOverDirectConsoleChanges) {
  ScriptedPlatform p;
  AnsiReset();
  Feed(E + "[0;31m" + E + "[1;1H");
  ConsoleSetForeground(0);
  ConsoleSetBackground(7);
  Feed(E + "m");  // no fields at all: SGR does nothing
  EXPECT_EQ(Screen().TextAttr(), 0x70);
  Feed(E + "[m");  // one empty field: nothing changes but colours are applied
  EXPECT_EQ(Screen().TextAttr(), 0x04);

  ConsoleSetBackground(7);
  Feed("a");
  EXPECT_EQ(Screen().At(1, 1), (Cell{'a', 0x04}));

  Feed(E + "[1;44m");
  ConsoleSetForeground(0);
  Feed("\f");
  EXPECT_EQ(Screen().At(40, 12), (Cell{' ', 0x1C}));

  // ED uses the colours without the bold brightening.
  ConsoleSetBackground(7);
  Feed(E + "[2J");
  EXPECT_EQ(Screen().At(40, 12), (Cell{' ', 0x14}));
  EXPECT_EQ(Screen().TextAttr(), 0x14);
}

// ---- what reaches the cells ------------------------------------------------

void FillRows(int first, int last) {
  for (int r = first; r <= last; ++r) {
    ConsoleGoTo(1, static_cast<std::uint8_t>(r - Screen().WindowTop() + 1));
    ConsoleWrite(Text(std::string(79, static_cast<char>('A' + r - 1))));
    ConsoleWrite(Text("*"));  // column 80, wrapping
  }
}

TEST(AnsiEmulator, EraseDisplayClearsOnlyForParameter2) {
  ScriptedPlatform p;
  AnsiReset();
  ConsoleSetWindow(1, 1, 80, 23);
  FillRows(1, 22);
  for (const char* ignored : {"[J", "[0J", "[1J", "[3J"}) {
    Feed(E + ignored);
    EXPECT_EQ(ConsoleRowText(5), std::string(79, 'E') + "*") << ignored;
  }
  ConsoleSetWindow(1, 24, 80, 25);
  ConsoleWrite(Text("status"));
  ConsoleSetWindow(1, 1, 80, 23);
  Feed(E + "[2J");
  for (int r = 1; r <= 23; ++r) EXPECT_EQ(ConsoleRowText(r), std::string(80, ' ')) << r;
  EXPECT_EQ(ConsoleRowText(24).substr(0, 6), "status");
}

TEST(AnsiEmulator, EraseLineInsideTheWindow) {
  ScriptedPlatform p;
  AnsiReset();
  FillRows(1, 9);
  Feed(E + "[0;32;41m" + E + "[5;40H" + E + "[K");
  EXPECT_EQ(ConsoleRowText(5), std::string(79, ' ') + "*");
  EXPECT_EQ(Screen().At(1, 5).Attr, 0x42);
  EXPECT_EQ(Screen().At(80, 5).Attr, 0x07);
  EXPECT_EQ(ConsoleRowText(4), std::string(79, 'D') + "*");
  EXPECT_EQ(ConsoleRowText(6), std::string(79, 'F') + "*");
  EXPECT_EQ(Ansi.Column, 40);
  Feed("z");  // drawn where the console is, not where the record is
  EXPECT_EQ(Screen().At(1, 5).Char, 'z');
  EXPECT_EQ(Ansi.Column, 41);
}

// With the record on row 24 and the console window at rows 1-23, the go-to
// is ignored and the triplets work on the console's own row, left of it.
TEST(AnsiEmulator, EraseLineOnARowOutsideTheWindow) {
  ScriptedPlatform p;
  AnsiReset();
  ConsoleSetWindow(1, 1, 80, 23);
  FillRows(1, 9);
  Feed(E + "[3;6H" + E + "[24;1H");
  Feed(E + "[K");
  EXPECT_EQ(ConsoleRowText(3), std::string(5, ' ') + std::string(74, 'C') + "*");
  EXPECT_EQ(ConsoleColumn(), 1);
  EXPECT_EQ(ConsoleRow(), 3);

  Feed(E + "[K");  // cursor already in column 1: column 1 alone
  EXPECT_EQ(ConsoleRowText(3), std::string(5, ' ') + std::string(74, 'C') + "*");
  ConsoleGoTo(1, 4);
  Feed(E + "[K");
  EXPECT_EQ(ConsoleRowText(4), " " + std::string(78, 'D') + "*");
  EXPECT_EQ(Ansi.Row, 24);
}

TEST(AnsiEmulator, PlainBytesReachTheCells) {
  ScriptedPlatform p;
  AnsiReset();
  Feed(E + "[10;79Habc");
  EXPECT_EQ(Screen().At(79, 10).Char, 'a');
  EXPECT_EQ(Screen().At(80, 10).Char, 'b');
  EXPECT_EQ(Screen().At(1, 11).Char, 'c');

  // ? ends the sequence; 7 and h are text.
  Feed(E + "[12;1H" + E + "[?7h");
  EXPECT_EQ(ConsoleRowText(12).substr(0, 3), "7h ");

  // Control bytes other than the handled ones are glyphs; BEL rings.
  Feed(E + "[13;1H" + std::string{'\0', '\x1a', '\x7f', '\a', '\xf9'});
  const std::string glyphs{'\0', '\x1a', '\x7f', '\xf9', ' '};
  EXPECT_EQ(ConsoleRowText(13).substr(0, 5), glyphs);
  EXPECT_EQ(p.Bells, 1);

  // Tab: two blanks in the current colours.
  Feed(E + "[14;1Hx" + E + "[44m\ty");
  EXPECT_EQ(ConsoleRowText(14).substr(0, 5), "x  y ");
  EXPECT_EQ(Screen().At(2, 14).Attr, 0x1F);

  // Swallowed finals show nothing.
  Feed(E + "[15;1H" + E + " " + E + "\r" + E + "\nq");
  EXPECT_EQ(ConsoleRowText(15).substr(0, 2), "q ");
}

TEST(AnsiEmulator, BackspaceAtColumnOneSendsNothing) {
  // The display is told of every change of the console.
  struct Watched : ScriptedPlatform {
    int Changes = 0;
    void Written(const ConsoleScreen&, std::string_view) override { ++Changes; }
    void Changed(const ConsoleScreen&) override { ++Changes; }
  } p;
  AnsiReset();
  ConsoleSetWindow(1, 1, 80, 23);
  Feed(E + "[5;5H" + E + "[24;1H");
  const int before = p.Changes;
  Feed("\b");
  EXPECT_EQ(p.Changes, before);
  Feed(" \b");
  EXPECT_GT(p.Changes, before);  // past column one it does reach the console
}

TEST(AnsiEmulator, LineFeedAtTheBottomScrollsTheWindowOnly) {
  ScriptedPlatform p;
  AnsiReset();
  ConsoleSetWindow(1, 24, 80, 25);
  ConsoleWrite(Text("bar"));
  ConsoleSetWindow(1, 1, 80, 23);
  FillRows(1, 22);
  Feed(E + "[23;1Hlast\n");
  EXPECT_EQ(ConsoleRowText(1), std::string(79, 'B') + "*");
  EXPECT_EQ(ConsoleRowText(22).substr(0, 5), "last ");
  EXPECT_EQ(ConsoleRowText(23), std::string(80, ' '));
  EXPECT_EQ(ConsoleRowText(24).substr(0, 4), "bar ");
  EXPECT_EQ(Ansi.Row, 24);
}

// Parameter characters past the 33 that ParamText holds are dropped; the
// sequence still ends at its final byte.
TEST(AnsiEmulator, ParameterTextIsCappedAt33) {
  ScriptedPlatform p;
  AnsiReset();
  std::string params = "[";
  for (int i = 0; i < 16; ++i) params += "0;";  // 33 characters
  Feed(E + params);
  EXPECT_EQ(Ansi.ParamText.size(), 33u);
  Feed("31;42;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1");
  EXPECT_EQ(Ansi.ParamText.size(), 33u);
  EXPECT_EQ(Ansi.ParamText, Text(params));
  Feed("mZ");
  EXPECT_FALSE(Ansi.InEscape);
  EXPECT_EQ(Ansi.Foreground, 7);  // only the kept zeros acted
  EXPECT_FALSE(Ansi.Bold);
  EXPECT_EQ(ConsoleRowText(1).substr(0, 2), "Z ");

  // A long cursor position keeps its first 33 characters: the 4 is lost.
  Feed(E + "[" + std::string(28, '0') + "12;34H");
  EXPECT_EQ(Ansi.Row, 12);
  EXPECT_EQ(Ansi.Column, 3);
}

// ---- splitting the parameters ------------------------------------------

TEST(AnsiEmulator, SplitParams) {
  struct Case {
    const char* params;
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {"", {}},
      {"[", {""}},
      {"[5", {"5"}},
      {"[1;", {"1", ""}},
      {"[;5", {"5"}},
      {"[1;;31", {"1", "31"}},
      {"[0;1;33;44", {"0", "1", "33", "44"}},
      {"[[;;", {""}},
      {"12", {"12"}},
      {"ab;c", {"AB", "C"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    ParamFields = ParamFieldTable{};
    SplitParams(Text(c.params));
    ASSERT_EQ(ParamFields.FieldCount, static_cast<int>(c.fields.size()));
    for (std::size_t i = 0; i < c.fields.size(); ++i) EXPECT_EQ(ParamFields.Fields[i], Text(c.fields[i]));
  }

  // Any text, not only a collected one, stays within the table.
  std::string many;
  for (int i = 0; i < 120; ++i) many += "1;";
  SplitParams(Text(many));
  EXPECT_EQ(ParamFields.FieldCount, 40);
  SplitParams(Text(std::string(200, '7')));
  ASSERT_EQ(ParamFields.FieldCount, 1);
  EXPECT_EQ(ParamFields.Fields[0].size(), 80u);

  for (int b = 0; b < 256; ++b)
    EXPECT_EQ(IsParamSeparator(static_cast<std::uint8_t>(b)), b == ';' || b == '[') << b;
}

TEST(AnsiEmulator, ResetLeavesTheCursorRecord) {
  ScriptedPlatform p;
  Feed(E + "[1;7H" + E + "[s" + E + "[");
  AnsiReset();
  EXPECT_FALSE(Ansi.InEscape);
  EXPECT_TRUE(Ansi.ParamText.empty());
  EXPECT_EQ(Ansi.Foreground, 15);
  EXPECT_EQ(Ansi.Background, 0);
  EXPECT_FALSE(Ansi.Bold);
  EXPECT_EQ(Ansi.Column, 7);
  EXPECT_EQ(Ansi.Row, 1);
  EXPECT_EQ(Ansi.SavedColumn, 7);
  EXPECT_EQ(Ansi.SavedRow, 1);
}

}  // namespace
}  // namespace ashtrek

namespace ashtrek {
namespace {

// A keyboard that lets checks pass between its looks is asked again after
// that many, and at once when something is raised: a break it tells of
// acts at the very next write, and so does a signal.
TEST(BreakChecks, PassBetweenLooksButNeverPastWhatIsRaised) {
  struct Lenient : ScriptedPlatform {
    int Asked = 0;
    bool BreakPending() override {
      ++Asked;
      return ScriptedPlatform::BreakPending();
    }
    int ChecksBetweenLooks() const override { return 4; }
  };
  {
    Lenient p;
    for (int i = 0; i < 10; ++i) ConsoleWrite("x");
    EXPECT_EQ(p.Asked, 2);  // at the first write and the sixth
  }
  {
    Lenient p;
    ConsoleWrite("x");
    p.PressBreak();  // pressed unseen: the next look finds it
    EXPECT_EQ(p.Run([] {
      for (int i = 0; i < 10; ++i) ConsoleWrite("y");
    }),
              255);
    EXPECT_EQ(p.RowText(1).substr(0, 8), "xyyyy^C ");
  }
  {
    Lenient p;
    ConsoleWrite("x");
    p.PressBreak();
    ConsoleAttention = 1;  // as the platform raises it for a break it reads
    EXPECT_EQ(p.Run([] { LocalAnsiWrite(Text("y")); }), 255);
    EXPECT_EQ(p.RowText(1).substr(0, 4), "x^C ");
    EXPECT_EQ(ConsoleAttention, 0);
  }
}

}  // namespace
}  // namespace ashtrek
