#include <gtest/gtest.h>

#include "base/session_state.h"
#include "door/door_io.h"
#include "machine/console.h"
#include "machine/console_screen.h"
#include "machine/machine.h"
#include "support/scripted_platform.h"

namespace ashtrek {
namespace {

using test::ScriptedPlatform;

const std::string kLimitMessage =
    "\x0c"
    "Local time limit reached. Exiting door...\r\n\r\n";

class DoorWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Session.LocalMode = false;
    Session.ComPort = 1;
    Session.MinutesLeft = 10;
    Session.LastMinute = 61;
  }
  ScriptedPlatform p;
};

TEST_F(DoorWriteTest, MinutesChargedOnlyWhenTheMinuteOfTheHourChanges) {
  p.SetMinute(5);
  DoorWrite("a");  // first write after start-up always costs one minute
  EXPECT_EQ(Session.MinutesLeft, 9);
  DoorWrite("b");
  EXPECT_EQ(Session.MinutesLeft, 9);
  p.AdvanceMinutes(60);  // an hour later, the same minute of the hour
  DoorWrite("c");
  EXPECT_EQ(Session.MinutesLeft, 9);
  p.AdvanceMinutes(7);  // a long pause costs one minute at the next write
  DoorWrite("d");
  EXPECT_EQ(Session.MinutesLeft, 8);
  EXPECT_EQ(Session.LastMinute, 12);
  EXPECT_EQ(p.Sent, "abcd");
}

TEST_F(DoorWriteTest, TimeUpReplacesTheTextAndEndsWithCode3) {
  Session.MinutesLeft = 2;
  p.SetMinute(1);
  EXPECT_EQ(p.Run([] { DoorWrite("first"); }), std::nullopt);
  p.SetMinute(2);
  EXPECT_EQ(p.Run([] { DoorWrite("second"); }), 3);
  EXPECT_EQ(p.Sent, "first" + kLimitMessage);
  EXPECT_EQ(p.RowText(1).substr(0, 41), "Local time limit reached. Exiting door...");
}

TEST_F(DoorWriteTest, LocalModeCountsTimeButNeverAsksTheLine) {
  Session.LocalMode = true;
  Session.MinutesLeft = 1;
  p.RecordCalls = true;
  p.Carrier = false;
  EXPECT_EQ(p.Run([] { DoorWrite("x"); }), 3);
  EXPECT_TRUE(p.Calls.empty());
  EXPECT_EQ(p.Sent, "");
}

TEST_F(DoorWriteTest, CarrierLostBeforeTheTextIsShownIsCode7) {
  p.Carrier = false;
  Session.MinutesLeft = 1;  // time runs out at the same write: 7 wins
  EXPECT_EQ(p.Run([] { DoorWrite("hello"); }), 7);
  EXPECT_EQ(p.Sent, "");
  EXPECT_EQ(p.RowText(1).substr(0, 5), "     ");
}

// A machine whose caller hangs up as soon as the local screen shows a byte.
struct HangsUpWhenShown : ScriptedPlatform {
  void Written(const ConsoleScreen&, std::string_view) override { Carrier = false; }
};

TEST(DoorWriteCarrier, LostAfterTheLocalRenderingIsCode2) {
  HangsUpWhenShown p;
  Session.ComPort = 1;
  Session.MinutesLeft = 10;
  Session.LastMinute = 61;
  EXPECT_EQ(p.Run([] { DoorWrite("shown"); }), 2);
  EXPECT_EQ(p.RowText(1).substr(0, 6), "shown ");
  EXPECT_EQ(p.Sent, "");
}

TEST_F(DoorWriteTest, EmptyTextStillTicksTestsTheCarrierAndWaitsForRoom) {
  p.CanSend = false;
  int waits = 0;
  p.OnWaitToSend = [&] { p.CanSend = ++waits == 2; };
  DoorWrite("");
  EXPECT_EQ(Session.MinutesLeft, 9);
  EXPECT_EQ(waits, 2);
  EXPECT_EQ(p.Sent, "");
  // Without a carrier even an empty text ends the door before anything.
  p.Carrier = false;
  EXPECT_EQ(p.Run([] { DoorWrite(""); }), 7);
}

TEST_F(DoorWriteTest, WaitForRoomBlocksAndEndsWhenTheCallerHangsUp) {
  p.CanSend = false;
  int waits = 0;
  p.OnWaitToSend = [&] {
    if (++waits == 3) p.Carrier = false;
  };
  EXPECT_EQ(p.Run([] { DoorWrite("x"); }), 2);
  EXPECT_EQ(waits, 3);
}

// A door on a line that takes nothing, at a minute's start, with the
// case's limits; waitedMs runs from the write or prompt to the end.
struct StalledCase {
  const char* name;
  std::int32_t idleMinutes;
  std::int16_t minutesLeft;
  int code;
  std::uint64_t waitedMs;
  std::int16_t minutesAtEnd;
};

void StartStalled(ScriptedPlatform& p, const StalledCase& c) {
  Session.ComPort = 1;
  Session.IdleMinutes = c.idleMinutes;
  Session.MinutesLeft = c.minutesLeft;
  p.SetMinute(5);
  Session.LastMinute = 5;
  p.CanSend = false;
}

// A caller who stops reading: the line takes no byte, and every wait for
// it sleeps a bounded while (the scripted clock jumps by each bound; an
// unbounded wait would throw Starved). The line that has taken nothing for
// the inactivity limit has lost its caller (2); the minutes count on while
// the door waits and end it by the time limit (3), its message shown only
// locally; the end adds no wait on a line that took nothing for so long.
TEST(CallerStopsReading, AWriteWaitsUntilTheInactivityLimitOrTheTimeLimit) {
  const StalledCase cases[] = {
      // The write comes at a minute's start: the second minute change is
      // the limit's end.
      {"the inactivity limit", 2, 30, 2, 120000, 29},
      {"no inactivity limit: the time limit", 0, 3, 3, 180000, 0},
      {"the time limit before the inactivity limit", 10, 3, 3, 180000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPlatform p;
    StartStalled(p, c);
    const std::uint64_t start = p.NowMs;
    EXPECT_EQ(p.Run([] { DoorWrite("stuck"); }), c.code);
    ASSERT_FALSE(p.FlushBounds.empty());
    EXPECT_EQ(p.FlushBounds.back(), 0) << "a line that took nothing for minutes gets no more at the end";
    const std::uint64_t waited = p.NowMs - start;
    EXPECT_GE(waited, c.waitedMs);
    EXPECT_LE(waited, c.waitedMs + 1000) << "the wait must wake within a second of its limit";
    EXPECT_EQ(p.Sent, "");
    const bool timeUp = c.code == 3;
    EXPECT_EQ(p.RowText(1).substr(0, 41),
              timeUp ? "Local time limit reached. Exiting door..." : "stuck" + std::string(36, ' '));
    EXPECT_EQ(Session.MinutesLeft, c.minutesAtEnd);
  }
}

// Every end flushes the line, and gives a line that takes nothing a few
// seconds.
TEST(CallerStopsReading, TheEndsFlushGivesUpAfterAFewSeconds) {
  ScriptedPlatform p;
  Session.ComPort = 1;
  p.CanSend = false;
  const std::uint64_t start = p.NowMs;
  EXPECT_EQ(p.Run([] { EndProgram(0); }), 0);
  EXPECT_GT(p.NowMs - start, 0u);
  EXPECT_LE(p.NowMs - start, 10000u);
}

// At a prompt the output still waiting for a caller who stops reading is
// pushed a second at a time, the prompt looked at again between; the stall
// ends the door as at a write. The minutes count on meanwhile, as at a
// write that waits, and end the door by the time limit when the inactivity
// limit is off or further away. The wait is counted without the end's flush.
TEST(CallerStopsReading, APromptWithOutputWaitingEndsAtTheInactivityLimitOrTheTimeLimit) {
  const StalledCase cases[] = {
      {"the inactivity limit", 3, 30, 2, 180000, 27},
      {"no inactivity limit: the time limit", 0, 2, 3, 120000, 0},
      {"the time limit before the inactivity limit", 10, 2, 3, 120000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPlatform p;
    StartStalled(p, c);
    const std::uint64_t start = p.NowMs;
    EXPECT_EQ(p.Run([] { DoorGetKey("1234"); }), c.code);
    ASSERT_FALSE(p.FlushBounds.empty());
    const std::uint64_t waited = p.NowMs - start - static_cast<std::uint64_t>(p.FlushBounds.back());
    EXPECT_GE(waited, c.waitedMs);
    EXPECT_LE(waited, c.waitedMs + 1000) << "the wait must wake within a second of its limit";
    p.FlushBounds.pop_back();
    for (int bound : p.FlushBounds) ASSERT_EQ(bound, kSendSliceMs);
    EXPECT_EQ(Session.MinutesLeft, c.minutesAtEnd);
    EXPECT_EQ(p.Sent, "");
    if (c.code == 3) {
      EXPECT_EQ(p.RowText(1).substr(0, 41), "Local time limit reached. Exiting door...");
    }
  }
}

// A pause on a line that takes nothing lasts as long as it says, its flush
// included.
TEST(CallerStopsReading, APauseKeepsItsLength) {
  ScriptedPlatform p;
  Session.ComPort = 1;
  p.CanSend = false;
  const std::uint64_t start = p.NowMs;
  ClockDelay(1500);
  EXPECT_EQ(p.NowMs - start, 1500u);
  p.CanSend = true;
  ClockDelay(1500);
  EXPECT_EQ(p.NowMs - start, 3000u);
}

}  // namespace
}  // namespace ashtrek
