#include "session/startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/session_state.h"
#include "game/game.h"
#include "support/drop_file_builder.h"
#include "support/scratch_dir.h"
#include "support/scripted_platform.h"

namespace ashtrek {
namespace {

using test::DropFile;
using test::ScopedSetting;
using test::ScratchDir;
using test::ScriptedPlatform;

const std::string kLimitMessage =
    "\x0c"
    "Local time limit reached. Exiting door...\r\n\r\n";

TEST(Startup, NoArgumentWithoutADriverShowsTheMessageAndEndsWith1) {
  ScriptedPlatform p;
  p.InitAnswer = 0;
  TheMachine().Screen.GoTo(1, 5);  // whatever the shell left on the screen stays
  EXPECT_EQ(p.Run([] { DoorMain({}, TitleMenu); }), 1);
  EXPECT_EQ(p.RowText(6).substr(0, 30), "\x04 Fossil driver is not loaded.");
  // The same for the sysop's log, naming the port.
  EXPECT_EQ(p.Reports, std::vector<std::string>{"Fossil driver is not loaded. (port 0)"});
  EXPECT_EQ(p.Hints, std::vector<std::string>{
                         "no line for port 0: the start names no port (see ashtrek --help and ashtrek(6))"});
  EXPECT_EQ(Session.ComPort, 0);
  EXPECT_FALSE(Session.LocalMode);
}

TEST(Startup, NoArgumentWithADriverRunsOutOfTimeAtTheFirstWrite) {
  // Nothing is set: one minute (the start-up minute), empty names, port 0.
  ScriptedPlatform p;
  p.RecordCalls = true;
  EXPECT_EQ(p.Run([] { DoorMain({}, TitleMenu); }), 3);
  ASSERT_GE(p.Calls.size(), 2u);
  EXPECT_EQ(p.Calls[0].AX, 0x0400);
  EXPECT_EQ(p.Calls[0].DX, 0xFFFF);
  EXPECT_EQ(p.Calls[1].AX, 0x0003);  // set-line at speed 0: 8N1 only
  EXPECT_EQ(p.RowText(25).substr(0, 21), " Time left: 1 minutes");
  EXPECT_EQ(p.Sent,
            "\x0c"
            "Local time limit reached. Exiting door...\r\n\r\n");
  ScriptedPlatform q;
  q.Carrier = false;
  EXPECT_EQ(q.Run([] { DoorMain({}, TitleMenu); }), 7);
  EXPECT_EQ(q.Sent, "");
}

TEST(Startup, LocalModeDefaultsAndTheStartUpMinute) {
  for (const auto& args : {std::vector<std::string>{"/L"}, std::vector<std::string>{"/L", "x", "7"}}) {
    ScriptedPlatform p;
    p.RecordCalls = true;
    p.Keys("4");  // leave from the title menu, then Enter at the closing prompt
    p.Keys("\r");
    p.Carrier = false;  // local mode never asks
    EXPECT_EQ(p.Run([&] { DoorMain(args, TitleMenu); }), 0);
    EXPECT_TRUE(Session.LocalMode);
    EXPECT_EQ(Session.UserName, "SYSOP");
    EXPECT_EQ(Session.BbsName, "Some BBS");
    EXPECT_EQ(Session.ComPort, 1);
    EXPECT_EQ(Session.BaudRate, 19200);
    ASSERT_EQ(p.Calls.size(), 1u);  // only the line set-up, without activation
    EXPECT_EQ(p.Calls[0].AX, 0x0003);
    EXPECT_EQ(p.Calls[0].DX, 0);
    EXPECT_EQ(p.Sent, "");
    // The closing screen: the whole screen cleared in grey on black.
    const ConsoleScreen& s = TheMachine().Screen;
    EXPECT_EQ(s.WindowBottom(), 25);
    EXPECT_EQ(s.TextAttr(), 0x07);
    EXPECT_EQ(p.RowText(24), std::string(80, ' '));
    EXPECT_EQ(p.CellAt(1, 24).Attr, 0x07);
  }
}

TEST(Startup, LocalModeStatusBarShowsThirtyOneMinutesFirst) {
  for (int minute : {0, 59}) {  // whatever minute the clock shows at start
    ScriptedPlatform p;
    p.SetMinute(minute);
    // Stop at the first wait: the title caption has gone out by then.
    EXPECT_THROW(p.Run([] { DoorMain({"/L"}, TitleMenu); }), test::Starved);
    EXPECT_EQ(p.RowText(25).substr(0, 22), " Time left: 31 minutes") << minute;
    EXPECT_EQ(Session.MinutesLeft, 30) << minute;
  }
}

// A door start from the command line and the drop file together: the port
// the line is opened on, the line byte it is set to, and the local mode of
// a "COM0" line.
TEST(Startup, TheCommandLineAndTheDropFileChooseThePortAndSpeed) {
  struct Case {
    std::vector<std::string> Args;
    std::string PortLine, SpeedLine;
    bool Local;
    std::uint16_t Dx;  // the port less one, as the line sees it
    std::uint8_t LineByte;
  } cases[] = {
      {{"9600"}, "COM3", "2400", false, 0, 0xE3},               // one argument: port 1
      {{"38400", "x"}, "COM3", "2400", false, 0xFFFF, 0x23},    // not a number: port 0
      {{"0", "3"}, "COM3", "2400 BAUD,N,8,1", false, 2, 0xA3},  // the board's speed
      {{"0", "3"}, "COM2", "2400", false, 1, 0xA3},             // the drop file wins
      {{"300", "2"}, "COM1", "2400", false, 0, 0x43},
      {{"19200", "2"}, "COM0", "2400", true, 1, 0x03},  // a local session
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args[0] + " " + c.PortLine);
    ScratchDir dir;
    ScopedSetting noPath{"ASHTREK_DROPFILE", nullptr};
    DropFile d;
    d.Port = c.PortLine;
    d.Speed = c.SpeedLine;
    test::WriteDropFile("DORINFO1.DEF", d);
    ScriptedPlatform p;
    p.RecordCalls = true;
    p.Keys("4\r");
    EXPECT_EQ(p.Run([&] { DoorMain(c.Args, TitleMenu); }), 0);
    ASSERT_GE(p.Calls.size(), c.Local ? 1u : 2u);
    const std::size_t setLine = c.Local ? 0 : 1;
    if (!c.Local) {
      EXPECT_EQ(p.Calls[0].AX, 0x0400);  // activation
      EXPECT_EQ(p.Calls[0].DX, c.Dx);
    }
    EXPECT_EQ(p.Calls[setLine].AH(), 0x00);
    EXPECT_EQ(p.Calls[setLine].AL(), c.LineByte);
    EXPECT_EQ(p.Calls[setLine].DX, c.Dx);
    // A local session sends nothing down the line and never asks it again.
    EXPECT_EQ(p.Sent.empty(), c.Local);
    if (c.Local) {
      EXPECT_EQ(p.Calls.size(), 1u);
    }
    EXPECT_EQ(Session.LocalMode, c.Local);
  }
}

// The closing form feed is a write like any other: the time running out
// at it ends the door with the time-limit message and code 3.
TEST(Startup, TimeRunningOutAtTheClosingFormFeedEndsWith3) {
  ScratchDir dir;
  ScopedSetting noPath{"ASHTREK_DROPFILE", nullptr};
  DropFile d;
  d.Minutes = "1";
  test::WriteDropFile("DORINFO1.DEF", d);
  ScriptedPlatform p;
  p.Keys("4\r");
  // The farewell caption ends with a form feed; the next write is the last.
  const std::string farewellEnd = " \xF9\xF9\xF9\x1b[0;37m\f";
  p.OnClockRead = [&] {
    if (p.Sent.size() >= farewellEnd.size() &&
        p.Sent.compare(p.Sent.size() - farewellEnd.size(), farewellEnd.size(), farewellEnd) == 0) {
      p.AdvanceMinutes(1);
      p.OnClockRead = nullptr;
    }
  };
  EXPECT_EQ(p.Run([] { DoorMain({"0", "1"}, TitleMenu); }), 3);
  ASSERT_GE(p.Sent.size(), farewellEnd.size() + kLimitMessage.size());
  EXPECT_EQ(p.Sent.substr(p.Sent.size() - kLimitMessage.size() - farewellEnd.size()),
            farewellEnd + kLimitMessage);
  EXPECT_EQ(p.RowText(1).substr(0, 41), "Local time limit reached. Exiting door...");
}

TEST(Startup, ALowerCaseSlashLIsADoorStart) {
  ScriptedPlatform p;
  EXPECT_EQ(p.Run([] { DoorMain({"/l"}, TitleMenu); }), 2);  // no drop file here
  EXPECT_FALSE(Session.LocalMode);
}

// The board sets the inactivity limit of door sessions like the line:
// minutes in ASHTREK_IDLE_MINUTES, 0 for none, 10 when unset or not a count
// of minutes. A local session has none, also one the drop file makes.
TEST(Startup, TheInactivityLimitComesFromTheEnvironment) {
  const struct {
    const char* value;  // nullptr: unset
    const char* port;   // the drop file's port line
    std::int32_t minutes;
  } cases[] = {{nullptr, "COM1", 10}, {"0", "COM1", 0},   {"5", "COM1", 5},   {" 45", "COM1", 45},
               {"x", "COM1", 10},     {"5m", "COM1", 10}, {"-1", "COM1", 10}, {"-3", "COM1", 10},
               {"", "COM1", 10},      {"5", "COM0", 0}};
  for (const auto& c : cases) {
    test::ScratchDir dir;
    test::ScopedSetting env("ASHTREK_IDLE_MINUTES", c.value);
    test::ScopedSetting drop("ASHTREK_DROPFILE", nullptr);
    test::DropFile dropFile;
    dropFile.Port = c.port;
    test::WriteDropFile("DORINFO1.DEF", dropFile);
    ScriptedPlatform p;
    p.Carrier = false;  // the door start ends at its first write
    try {
      p.Run([] { DoorMain({"0"}, TitleMenu); });
    } catch (const test::Starved&) {
      // the local session waits at the menu
    }
    EXPECT_EQ(Session.IdleMinutes, c.minutes) << (c.value ? c.value : "unset") << " " << c.port;
  }
}

}  // namespace
}  // namespace ashtrek
