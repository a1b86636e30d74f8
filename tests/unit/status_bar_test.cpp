#include "session/status_bar.h"

#include <gtest/gtest.h>

#include "base/session_state.h"
#include "machine/console.h"
#include "support/scripted_platform.h"

namespace ashtrek {
namespace {

using test::ScriptedPlatform;

std::string Padded(std::string s) {
  s.resize(80, ' ');
  return s;
}

TEST(StatusBar, ShowsCallerBoardAndMinutesInBlackOnGrey) {
  ScriptedPlatform p;
  Session.UserName = "John Smith";
  Session.BbsName = "The Keep";
  Session.MinutesLeft = 42;
  ConsoleSetWindow(1, 1, 80, 23);
  ConsoleGoTo(7, 9);
  ShowStatusBar();
  EXPECT_EQ(p.RowText(24), Padded(" Ashtrek v1.0" + std::string(21, ' ') + "John Smith on The Keep"));
  EXPECT_EQ(p.RowText(25), Padded(" Time left: 42 minutes"));
  for (int row : {24, 25})
    for (int col = 1; col <= 80; ++col) ASSERT_EQ(p.CellAt(col, row).Attr, 0x70) << col << "," << row;
  EXPECT_EQ(ConsoleColumn(), 7);
  EXPECT_EQ(ConsoleRow(), 9);
  const ConsoleScreen& s = TheMachine().Screen;
  EXPECT_EQ(s.WindowTop(), 1);
  EXPECT_EQ(s.WindowBottom(), 23);
}

TEST(StatusBar, LongFirstLineWrapsAndScrollsTheTwoRowBar) {
  const struct {
    std::size_t nameLength;
    std::string row24;
  } cases[] = {
      {80 - 34 - 4, ""},            // exactly 80: its line end scrolls a blank row up
      {90 - 34 - 4, "xxxxxxxxxx"},  // 90: the ten after column 80
      {160 - 34 - 4, ""},
  };
  for (const auto& c : cases) {
    ScriptedPlatform p;
    Session.UserName = "";
    Session.BbsName = std::string(c.nameLength, 'x');
    Session.MinutesLeft = -1;
    ShowStatusBar();
    EXPECT_EQ(p.RowText(24), Padded(c.row24)) << c.nameLength;
    EXPECT_EQ(p.RowText(25), Padded(" Time left: -1 minutes")) << c.nameLength;
  }
}

TEST(StatusBar, RememberedRowOutsideTheMainWindowLeavesTheCursorHome) {
  ScriptedPlatform p;
  ConsoleGoTo(5, 24);  // the whole screen is the window at start
  ShowStatusBar();
  EXPECT_EQ(ConsoleColumn(), 1);
  EXPECT_EQ(ConsoleRow(), 1);
}

// Names come from the drop file: every control byte in them is a glyph on
// the bar, so a BEL never rings and a CR, LF or BS never moves the bar.
TEST(StatusBar, ControlBytesOfNamesAreGlyphsAndNeverRing) {
  ScriptedPlatform p;
  Session.UserName =
      "Ann\a\b\r\n\x1b"
      "Bo";
  Session.BbsName = "K\aeep";
  Session.MinutesLeft = 5;
  for (int i = 0; i < 3; ++i) ShowStatusBar();
  EXPECT_EQ(p.RowText(24), Padded(" Ashtrek v1.0" + std::string(21, ' ') +
                                  "Ann\a\b\r\n\x1b"
                                  "Bo on K\aeep"));
  EXPECT_EQ(p.RowText(25), Padded(" Time left: 5 minutes"));
  EXPECT_EQ(p.Bells, 0);
}

}  // namespace
}  // namespace ashtrek
