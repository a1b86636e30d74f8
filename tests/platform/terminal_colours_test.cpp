#include <gtest/gtest.h>

#include <set>

#include "platform/terminal_view.h"

namespace ashtrek::linux_platform {
namespace {

TEST(TerminalColours, PcColoursInCursesOrder) {
  // Written out here, not taken from the door's table: an oracle of its own.
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(CursesColour(pc), expected[pc]) << pc;
}

TEST(TerminalColours, DepthFollowsColoursAndPairs) {
  EXPECT_EQ(ChooseDepth(false, 256, 65536), ColourDepth::Mono);
  EXPECT_EQ(ChooseDepth(true, 256, 65536), ColourDepth::Sixteen);
  EXPECT_EQ(ChooseDepth(true, 16, 128), ColourDepth::Sixteen);
  EXPECT_EQ(ChooseDepth(true, 16, 64), ColourDepth::Eight);
  EXPECT_EQ(ChooseDepth(true, 8, 64), ColourDepth::Eight);
  EXPECT_EQ(ChooseDepth(true, 8, 63), ColourDepth::Mono);
}

// Every attribute gets a pair within the terminal's count that holds its
// very colours, light grey on black being pair 0; bright and blinking show
// as the depth allows.
TEST(TerminalColours, EveryAttributeHasItsOwnPair) {
  for (ColourDepth depth : {ColourDepth::Eight, ColourDepth::Sixteen}) {
    const bool sixteen = depth == ColourDepth::Sixteen;
    std::set<int> used;
    for (int a = 0; a < 256; ++a) {
      CellLook look = LookOf(depth, static_cast<std::uint8_t>(a));
      const int fg = a & 15, bg = (a >> 4) & 7;
      ASSERT_GE(look.Pair, 0);
      ASSERT_LT(look.Pair, PairCount(depth));
      int f = -1, b = -1;
      PairColours(depth, look.Pair, f, b);
      EXPECT_EQ(f, CursesColour(sixteen ? fg : fg & 7)) << "attribute " << a;
      EXPECT_EQ(b, CursesColour(bg)) << "attribute " << a;
      EXPECT_EQ(look.Bold, !sixteen && fg >= 8) << "attribute " << a;
      EXPECT_EQ(look.Blink, (a & 0x80) != 0) << "attribute " << a;
      EXPECT_FALSE(look.Reverse);
      used.insert(look.Pair);
    }
    EXPECT_EQ(static_cast<int>(used.size()), PairCount(depth));
    EXPECT_EQ(LookOf(depth, 0x07).Pair, 0);
  }
  EXPECT_EQ(PairCount(ColourDepth::Eight), 64);
  EXPECT_EQ(PairCount(ColourDepth::Sixteen), 128);
}

TEST(TerminalColours, MonochromeUsesReverseAndBold) {
  CellLook bar = LookOf(ColourDepth::Mono, 0x70);  // black on light grey
  EXPECT_TRUE(bar.Reverse);
  EXPECT_FALSE(bar.Bold);
  CellLook bright = LookOf(ColourDepth::Mono, 0x8F);
  EXPECT_TRUE(bright.Bold);
  EXPECT_TRUE(bright.Blink);
  EXPECT_FALSE(bright.Reverse);
  EXPECT_EQ(bright.Pair, 0);
}

}  // namespace
}  // namespace ashtrek::linux_platform
