#include <gtest/gtest.h>

#include "base/session_state.h"
#include "door/door_io.h"
#include "machine/console_screen.h"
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

}  // namespace
}  // namespace ashtrek
