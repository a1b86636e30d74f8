#include <gtest/gtest.h>

#include <functional>

#include "base/session_state.h"
#include "door/door_io.h"
#include "game/game.h"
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
      {"1234",
       "aZ\x1b"
       "5"
       "3",
       '3'},
      {"yN",
       "x"
       "n",
       'N'},
      {"yN", "Y", 'Y'},
      {"aZ", "z", 'Z'},  // the letters at both ends of the alphabet
      {"Az", "a", 'A'},
      {"123456",
       std::string("\x00\x32"
                   "6",
                   3),
       '6'},  // an extended key has no effect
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
      {5,
       0,
       "ab\x08"
       "c\r",
       "ac",
       {"a", "b", "\x08 \x08", "c", "\r\n"}},
      {5,
       255,
       "ab\x08"
       "c\r",
       "ac",
       {"\r\n"}},
      {2, 0, "abc\r", "ab", {"a", "b", "\r\n"}},
      {5,
       0,
       "\x08\t\n\x1b"
       "\xe9\r",
       "\xe9",
       {"\xe9", "\r\n"}},
      // A blank is the first byte kept, 31 the last one dropped.
      {5, 0, "\x1f \x1f\r", " ", {" ", "\r\n"}},
      // Back to the start of the line, then once more: dropped.
      {5,
       0,
       "a\x08\x08"
       "b\r",
       "b",
       {"a", "\x08 \x08", "b", "\r\n"}},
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

// A caller who types nothing for the inactivity limit is let go, at the
// menu and at an Enter prompt alike, with the message on both sides; a key
// from either side, even one the prompt drops, starts the limit again. The
// wait sleeps until the limit in one go (the scripted clock jumps by each
// bound), however many minutes the limit is: no passes or wake-ups are
// spent on it. Without a limit the wait never ends.
TEST_F(InputTest, AnIdleCallerIsLetGoAfterTheLimit) {
  const std::string message =
      "\x0c"
      "Inactivity limit reached. Exiting door...\r\n\r\n";
  const struct {
    const char* name;
    std::function<void()> wait;
    bool localMode;
    std::int32_t idleMinutes;
    std::uint64_t keyAfterMs;  // 0: no key; else the caller types a dropped key then
    std::uint64_t idleMs;      // 0: the wait never ends
  } cases[] = {
      {"at the menu", [] { TitleMenu(); }, false, 1, 0, 60000},
      {"at an Enter prompt", [] { DoorReadLine(0, 0); }, false, 2, 0, 120000},
      {"a key starts it again", [] { DoorGetKey("1234"); }, false, 1, 50000, 110000},
      {"no limit", [] { DoorGetKey("1234"); }, false, 0, 0, 0},
      {"a local session", [] { DoorGetKey("1234"); }, true, 1, 0, 0},
  };
  for (const auto& c : cases) {
    ScriptedPlatform q;
    Session.MinutesLeft = 30;
    Session.LastMinute = 61;
    Session.ComPort = 1;
    Session.LocalMode = c.localMode;
    Session.IdleMinutes = c.idleMinutes;
    int waits = 0;
    bool typed = false;
    q.OnIdle = [&] {
      ++waits;
      if (typed || !c.keyAfterMs) return;
      q.NowMs += c.keyAfterMs;
      q.CallerTypes("x");
      typed = true;
    };
    const std::uint64_t start = q.NowMs;
    if (!c.idleMs) {
      EXPECT_THROW(q.Run(c.wait), test::Starved) << c.name;
      continue;
    }
    EXPECT_EQ(q.Run(c.wait), 3) << c.name;
    std::uint64_t paused = 0;  // what the menu showed first is no idle time
    for (auto ms : q.Delays) paused += ms;
    EXPECT_EQ(q.NowMs - start - paused, c.idleMs) << c.name;
    EXPECT_EQ(waits, c.keyAfterMs ? 2 : 1) << c.name;
    ASSERT_FALSE(q.Pieces.empty());
    EXPECT_EQ(q.Pieces.back(), message) << c.name;
    ASSERT_GE(q.Sent.size(), message.size());
    EXPECT_EQ(q.Sent.substr(q.Sent.size() - message.size()), message) << c.name;
    EXPECT_EQ(q.RowText(1).substr(0, 41), message.substr(1, 41)) << c.name;
  }
}

}  // namespace
}  // namespace ashtrek
