// The colour and cursor-position sequences the door composes.
#include "door/ansi_codes.h"

#include <gtest/gtest.h>

#include <string>

namespace ashtrek {
namespace {

// Colours 0-7 become 0;30 to 0;37 and 8-15 become 1;30 to 1;37, so 11 is 1;33; anything else gives
// an empty text. CursorCode takes column then row but writes the row first, and passes zero and
// negative values through unchecked.
TEST(AnsiCodes, ColourAndCursorCodeTable) {
  struct Case {
    const char* what;
    Text got;
    std::string want;
  };
  const std::string E = "\x1b";
  const Case cases[] = {
      {"colour 0", ColourCode(0), E + "[0;30m"},
      {"colour 1", ColourCode(1), E + "[0;31m"},
      {"colour 4", ColourCode(4), E + "[0;34m"},
      {"colour 7", ColourCode(7), E + "[0;37m"},
      {"colour 8", ColourCode(8), E + "[1;30m"},
      {"colour 9", ColourCode(9), E + "[1;31m"},
      {"colour 11", ColourCode(11), E + "[1;33m"},
      {"colour 15", ColourCode(15), E + "[1;37m"},
      {"colour 16", ColourCode(16), ""},
      {"colour -1", ColourCode(-1), ""},
      {"cursor 35,12", CursorCode(35, 12), E + "[12;35H"},
      {"cursor 1,1", CursorCode(1, 1), E + "[1;1H"},
      {"cursor 0,0", CursorCode(0, 0), E + "[0;0H"},
      {"cursor -4,3", CursorCode(-4, 3), E + "[3;-4H"},
      {"cursor extremes", CursorCode(-32768, 32767), E + "[32767;-32768H"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got.str(), c.want) << c.what;

  // ESC, [, the bold digit, ;, two colour digits and m make 7 bytes, which also covers the colours
  // the table skips.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(ColourCode(static_cast<std::int16_t>(i)).size(), 7u) << i;
}

TEST(AnsiCodes, ColourCodeOutOfRangeLeavesTheTextAlone) {
  for (std::int16_t bad : {std::int16_t{16}, std::int16_t{-1}, std::int16_t{32767}, std::int16_t{-32768}}) {
    Text empty;
    ColourCode(bad, empty);
    EXPECT_TRUE(empty.empty()) << bad;
    // An empty text could not show a wrongful clearing, so a valid code goes in first.
    Text earlier = ColourCode(9);
    ColourCode(bad, earlier);
    EXPECT_EQ(earlier, ColourCode(9)) << bad;
  }
  // A valid colour replaces what the text held instead of appending to it.
  Text out("older text");
  ColourCode(2, out);
  EXPECT_EQ(out.str(), "\x1b[0;32m");
}

}  // namespace
}  // namespace ashtrek
