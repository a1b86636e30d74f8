#include "platform/key_decoder.h"

#include <gtest/gtest.h>

namespace ashtrek::linux_platform {
namespace {

std::string Ext(std::uint8_t scan) { return std::string{'\0', static_cast<char>(scan)}; }

struct Sequence {
  const char* Bytes;
  std::string Keys;
};

// What common terminals (xterm and its kin, the Linux console, rxvt,
// application cursor and keypad modes) send, and the PC key it is.
TEST(KeyDecoder, TerminalSequencesBecomePcKeys) {
  const Sequence cases[] = {
      {"\x1b[A", Ext(0x48)},
      {"\x1b[B", Ext(0x50)},
      {"\x1b[D", Ext(0x4B)},
      {"\x1b[C", Ext(0x4D)},
      {"\x1bOA", Ext(0x48)},
      {"\x1bOD", Ext(0x4B)},
      {"\x1b[H", Ext(0x47)},
      {"\x1b[F", Ext(0x4F)},
      {"\x1bOH", Ext(0x47)},
      {"\x1b[1~", Ext(0x47)},
      {"\x1b[4~", Ext(0x4F)},
      {"\x1b[7~", Ext(0x47)},
      {"\x1b[8~", Ext(0x4F)},
      {"\x1b[5~", Ext(0x49)},
      {"\x1b[6~", Ext(0x51)},
      {"\x1b[2~", Ext(0x52)},
      {"\x1b[3~", Ext(0x53)},
      {"\x1bOP", Ext(0x3B)},
      {"\x1bOS", Ext(0x3E)},
      {"\x1b[11~", Ext(0x3B)},
      {"\x1b[15~", Ext(0x3F)},
      {"\x1b[17~", Ext(0x40)},
      {"\x1b[21~", Ext(0x44)},
      {"\x1b[23~", Ext(0x85)},
      {"\x1b[24~", Ext(0x86)},
      {"\x1b[[A", Ext(0x3B)},
      {"\x1b[[E", Ext(0x3F)},
      {"\x1b[1;5A", Ext(0x48)},
      {"\x1b[3;2~", Ext(0x53)},
      {"\x1b[Z", Ext(0x0F)},
      {"\x1bOM", "\r"},
      {"\x1bOq", "1"},
      {"\r", "\r"},
      {"\x7f", "\b"},
      {"\b", "\b"},
      {"a", "a"},
      {"\t", "\t"},
      {"\x1b[200~", ""},
      {"\x1b[?1;2c", ""},
      {"\xc3\xa9", "\x82"},
      {"\xe2\x88\x99", "\xf9"},
      {"\xe2\x82\xac", ""},
      {"\xff", ""},
  };
  for (const Sequence& c : cases) {
    std::string in(c.Bytes);
    KeyDecode d = DecodeKey(in, false, true);
    EXPECT_EQ(d.Consumed, in.size()) << "sequence " << testing::PrintToString(in);
    EXPECT_EQ(d.Keys, c.Keys) << "sequence " << testing::PrintToString(in);
    EXPECT_FALSE(d.Break);
  }
  // A NUL is the PC's Ctrl-@: 0 then 3.
  EXPECT_EQ(DecodeKey(std::string(1, '\0'), false, true).Keys, Ext(0x03));
  // Without UTF-8 high bytes are the code page's own.
  EXPECT_EQ(DecodeKey("\xf9", false, false).Keys, "\xf9");
}

TEST(KeyDecoder, CtrlCIsTheBreak) {
  KeyDecode d = DecodeKey("\x03x", false, true);
  EXPECT_TRUE(d.Break);
  EXPECT_EQ(d.Consumed, 1u);
  EXPECT_EQ(d.Keys, "");
}

TEST(KeyDecoder, PartialSequencesWaitUnlessNothingMoreComes) {
  for (const char* part : {"\x1b", "\x1b[", "\x1b[2", "\x1bO", "\x1b[[", "\xe2\x88"}) {
    EXPECT_EQ(DecodeKey(part, false, true).Consumed, 0u) << testing::PrintToString(part);
  }
  // Given up on: the ESC is a key of its own, the rest follows as typed.
  KeyDecode esc = DecodeKey("\x1b[", true, true);
  EXPECT_EQ(esc.Consumed, 1u);
  EXPECT_EQ(esc.Keys, "\x1b");
  // Escape then a letter (Alt-x): two keys.
  KeyDecode alt = DecodeKey("\x1bx", false, true);
  EXPECT_EQ(alt.Consumed, 1u);
  EXPECT_EQ(alt.Keys, "\x1b");
}

TEST(KeyDecoder, QueueSettlesALoneEscapeAfterItsWait) {
  KeyDecoder d(true);
  d.Feed("\x1b", 1000);
  EXPECT_FALSE(d.HasKey(1010));
  EXPECT_EQ(d.PendingWaitMs(1010), 40);  // a lone escape waits 50 ms for the rest
  // The rest of a sequence split across reads still makes one key.
  d.Feed("[", 1020);
  d.Feed("A", 1030);
  EXPECT_EQ(d.Take(1030), 0);
  EXPECT_EQ(d.Take(1030), 0x48);
  EXPECT_EQ(d.PendingWaitMs(1030), -1);

  d.Feed("q\x1b", 2000);
  EXPECT_EQ(d.Take(2000), 'q');
  EXPECT_FALSE(d.Take(2049));
  EXPECT_EQ(d.Take(2050), 0x1b);
  EXPECT_FALSE(d.BreakSeen());
  d.Feed("ab\x03", 3000);
  EXPECT_TRUE(d.BreakSeen());
}

TEST(KeyDecoder, AFloodIsCutOffWithoutSplittingAnExtendedKey) {
  KeyDecoder d(true);
  std::string flood(1023, 'x');  // one short of the 1024 keys held
  d.Feed(flood + "\x1b[A" + "yyyy", 0);
  std::string taken;
  while (auto k = d.Take(0)) taken.push_back(static_cast<char>(*k));
  // The cursor key did not fit whole and is gone; a lone 0 never stays.
  EXPECT_EQ(taken, flood + "y");
}

}  // namespace
}  // namespace ashtrek::linux_platform
