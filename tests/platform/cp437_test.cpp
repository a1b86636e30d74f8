/*
 * Checks the code page 437 tables in both directions and the UTF-8 built from them: fixed samples
 * pin single glyphs, a round trip proves that no two bytes from 1 up share one, and strings cover
 * both output modes.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace ashtrek::linux_platform {
namespace {

TEST(Cp437, GlyphsOfTheControlRangeAndTheHighHalf) {
  struct Case {
    std::uint8_t Byte;
    char32_t Glyph;
  };
  const Case cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x04, U'\u2666'}, {0x07, U'\u2022'}, {0x0A, U'\u25D9'},
      {0x0D, U'\u266A'}, {0x1A, U'\u2192'}, {0x1B, U'\u2190'}, {0x1F, U'\u25BC'}, {'A', U'A'},
      {'~', U'~'},       {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x9E, U'\u20A7'}, {0xB0, U'\u2591'},
      {0xB3, U'\u2502'}, {0xC4, U'\u2500'}, {0xC9, U'\u2554'}, {0xCD, U'\u2550'}, {0xBB, U'\u2557'},
      {0xDB, U'\u2588'}, {0xDF, U'\u2580'}, {0xE1, U'\u00DF'}, {0xE6, U'\u00B5'}, {0xF9, U'\u2219'},
      {0xFA, U'\u00B7'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  // The cast prints the byte as a number; a std::uint8_t would stream as a character.
  for (const Case& c : cases) EXPECT_EQ(Cp437ToUnicode(c.Byte), c.Glyph) << "byte " << int(c.Byte);
}

TEST(Cp437, EveryGlyphIsDistinctAndLeadsBackToItsByte) {
  // Byte 0 is left out: its glyph is the blank, which leads back to 0x20.
  for (int b = 1; b < 256; ++b) {
    auto back = UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(b)));
    ASSERT_TRUE(back) << "byte " << b;
    EXPECT_EQ(*back, b);
  }
  EXPECT_EQ(UnicodeToCp437(U' '), 0x20);    // 00h's blank is typed as a space
  EXPECT_FALSE(UnicodeToCp437(U'\u20AC'));  // the euro sign has no byte
  EXPECT_FALSE(UnicodeToCp437(U'\U0001F600'));
}

TEST(Cp437, Utf8ForTheScreenAndForTerminalLines) {
  EXPECT_EQ(Cp437ToUtf8("\xF9\xF9 A\x04"), "\u2219\u2219 A\u2666");
  // The length of 5 keeps the final NUL, where a bare literal would end.
  EXPECT_EQ(Cp437ToUtf8(std::string("\r\n\b\a\x00", 5)), "\u266A\u25D9\u25D8\u2022 ");
  // Lines for a terminal keep their line controls; the bell rings apart.
  EXPECT_EQ(Cp437ToUtf8("\r\n\x04 x\b\a", true), "\r\n\u2666 x\b");
  std::string four;
  // Beyond U+FFFF takes four bytes: 0x1F600 splits into bits 000, 011111, 011000, 000000.
  AppendUtf8(four, U'\U0001F600');
  EXPECT_EQ(four, "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace ashtrek::linux_platform
