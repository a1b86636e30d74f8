#include "game/caption.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/session_state.h"
#include "door/ansi.h"
#include "door/ansi_codes.h"
#include "support/scripted_platform.h"

namespace ashtrek {
namespace {

using test::ScriptedPlatform;

// A caller on the line, so every piece written is on the recorded line.
void OnALine(ScriptedPlatform& p) {
  Session.MinutesLeft = 30;
  Session.LastMinute = static_cast<std::int16_t>(p.TimeOfDay().Minute);
}

struct Placement {
  std::string Text;
  int Column;
  std::uint32_t FirstPause;
};
// Listed by what it is, not as the bytes of the record.
void PrintTo(const Placement& c, std::ostream* os) {
  *os << c.Text.size() << " bytes at column " << c.Column;
}

class CaptionPlacement : public ::testing::TestWithParam<Placement> {};

TEST_P(CaptionPlacement, WritesThreeFadingCopiesAtTheColumn) {
  const Placement& c = GetParam();
  ScriptedPlatform p;
  OnALine(p);
  ShowCaption(c.Text);

  const std::string at = CursorCode(static_cast<std::int16_t>(c.Column), 12).str();
  std::vector<std::string> expected = {"\f",
                                       at,
                                       ColourCode(9).str(),
                                       c.Text,
                                       at,
                                       ColourCode(1).str(),
                                       c.Text,
                                       at,
                                       ColourCode(8).str(),
                                       c.Text,
                                       ColourCode(7).str()};
  std::erase(expected, std::string());  // an empty text sends nothing
  EXPECT_EQ(p.Pieces, expected);
  EXPECT_EQ(p.Delays, (std::vector<std::uint32_t>{c.FirstPause, 150, 150}));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CaptionPlacement,
    ::testing::Values(Placement{"As you stare in horror,", 29, 1460},
                      Placement{"The dog pack has gotten you!", 26, 1560},
                      Placement{"shelter.\r\n", 35, 1200},  // the line end counts in the length
                      Placement{"Without it, you are unable to escape the hungry jaws of your fate...", 6,
                                2360},
                      Placement{"It explodes with a fierce white glow...", 21, 1780},
                      Placement{"at you.\r\n", 36, 1180}, Placement{"", 40, 1000},
                      Placement{std::string(27, 'x'), 27, 1540},  // the odd byte is dropped from the half
                      Placement{std::string(78, 'x'), 1, 2560},
                      // Wider than the screen: the column would be 0 or less.
                      Placement{std::string(79, 'x'), 1, 2580}, Placement{std::string(80, 'x'), 1, 2600},
                      Placement{std::string(255, 'x'), 1, 6100}));

TEST(Caption, LeavesTheTextInDarkGreyAndTheColourWhite) {
  ScriptedPlatform p;
  OnALine(p);
  ShowCaption("The dog pack has gotten you!");
  EXPECT_EQ(p.RowText(12).substr(25, 28), "The dog pack has gotten you!");
  EXPECT_EQ(p.RowText(12).substr(0, 25), std::string(25, ' '));
  EXPECT_EQ(p.CellAt(26, 12).Attr, 0x08);
  EXPECT_EQ(p.CellAt(53, 12).Attr, 0x08);
  // Whatever is written next comes out in light grey.
  EXPECT_EQ(Ansi.Foreground, 7);
  EXPECT_FALSE(Ansi.Bold);
}

TEST(Caption, ALongNameStartsAtTheLeftEdge) {
  ScriptedPlatform p;
  OnALine(p);
  const std::string name(90, 'N');
  ShowCaption(name);
  EXPECT_EQ(p.RowText(12), std::string(80, 'N'));
  EXPECT_EQ(p.RowText(13).substr(0, 11), std::string(10, 'N') + " ");
}

TEST(Caption, TheTimeLimitEndsItAtTheNextWrite) {
  ScriptedPlatform p;
  OnALine(p);
  Session.MinutesLeft = 1;
  p.NowMs += 59 * 1000;  // the first pause runs into the next minute
  const auto code = p.Run([] { ShowCaption("As you stare in horror,"); });
  EXPECT_EQ(code, 3);
  ASSERT_EQ(p.Pieces.size(), 5u);  // form feed, cursor, colour, text, cursor
  EXPECT_EQ(p.Delays, (std::vector<std::uint32_t>{1460}));
  EXPECT_EQ(p.RowText(1).substr(0, 41), "Local time limit reached. Exiting door...");
}

}  // namespace
}  // namespace ashtrek
