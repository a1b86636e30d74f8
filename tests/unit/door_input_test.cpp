#include <gtest/gtest.h>

#include "door/door_io.h"
#include "base/session_state.h"
#include "support/scripted_platform.h"

namespace ashtrek {
namespace {

using test::ScriptedPlatform;
using test::Starved;

struct InputTest : ::testing::Test {
  void SetUp() override {
    Session.MinutesLeft = 30;
    Session.LastMinute = 61;
    Session.ComPort = 1;
  }
  ScriptedPlatform p;
};

TEST_F(InputTest, GetKeyWaitsForAnAllowedKeyAndUpCasesIt) {
  const struct {
    const char* allowed;
    std::string keys;
    char result;
  } cases[] = {
      {"1234", "aZ\x1b" "5" "3", '3'},
      {"yN", "x" "n", 'N'},
      {"yN", "Y", 'Y'},
      {"123456", std::string("\x00\x32" "6", 3), '6'},  // an extended key has no effect
  };
  for (const auto& c : cases) {
    ScriptedPlatform q;
    q.Keys(c.keys);
    EXPECT_EQ(DoorGetKey(c.allowed), c.result) << c.keys;
    EXPECT_TRUE(q.Sent.empty()) << "a key is never echoed";
  }
}

TEST_F(InputTest, GetKeyTakesEitherSideAndTheLocalKeyWinsInOnePass) {
  Session.ComPort = 1;
  p.CallerTypes("2");
  p.Keys("4");
  EXPECT_EQ(DoorGetKey("1234"), '4');
  p.CallerTypes("x1");
  EXPECT_EQ(DoorGetKey("1234"), '1');
}

TEST_F(InputTest, EmptySetNeverReturnsLocallyAndEndsWithTheCarrierInDoorMode) {
  Session.LocalMode = true;
  p.Keys("1234");
  EXPECT_THROW(DoorGetKey(""), Starved);
  ScriptedPlatform q;
  Session.ComPort = 1;
  q.CallerTypes("abc");
  q.OnIdle = [&] { q.Carrier = false; };
  EXPECT_EQ(q.Run([] { DoorGetKey(""); }), 2);
}

TEST_F(InputTest, ReadLineEditsEchoesAndReturns) {
  const struct {
    std::int16_t max;
    std::uint8_t echo;
    std::string keys;
    std::string line;
    std::vector<std::string> pieces;
  } cases[] = {
      {0, 0, "ab\x08x\r", "", {"\r\n"}},
      {5, 0, "ab\x08" "c\r", "ac", {"a", "b", "\x08 \x08", "c", "\r\n"}},
      {5, 255, "ab\x08" "c\r", "ac", {"\r\n"}},
      {2, 0, "abc\r", "ab", {"a", "b", "\r\n"}},
      {5, 0, "\x08\t\n\x1b" "\xe9\r", "\xe9", {"\xe9", "\r\n"}},
  };
  for (const auto& c : cases) {
    ScriptedPlatform q;
    Session.MinutesLeft = 30;
    q.Keys(c.keys);
    EXPECT_EQ(DoorReadLine(c.max, c.echo).str(), c.line);
    EXPECT_EQ(q.Pieces, c.pieces);
  }
}

TEST_F(InputTest, CallersEnterThenALocalKeyInTheSamePass) {
  p.CallerTypes("a\r");
  p.Keys("zz");
  // Pass 1: caller 'a', local 'z'; pass 2: caller Enter, local 'z' still handled.
  EXPECT_EQ(DoorReadLine(10, 0).str(), "az");
  EXPECT_EQ(p.Sent, "az\r\nz");
}

TEST_F(InputTest, WaitingChargesNothingAndLostCarrierEndsWithCode2) {
  p.CallerTypes("q");
  int idles = 0;
  p.OnIdle = [&] {
    p.AdvanceMinutes(5);
    if (++idles == 3) p.Carrier = false;
  };
  EXPECT_EQ(p.Run([] { DoorReadLine(0, 0); }), 2);
  EXPECT_EQ(Session.MinutesLeft, 30);
  EXPECT_EQ(idles, 3);
}

TEST_F(InputTest, BreakAtAPromptEndsAtOnceWith255) {
  Session.LocalMode = true;
  p.PressBreak();
  EXPECT_EQ(p.Run([] { DoorGetKey("1234"); }), 255);
  EXPECT_EQ(p.RowText(1).substr(0, 2), "^C");
}

}  // namespace
}  // namespace ashtrek
