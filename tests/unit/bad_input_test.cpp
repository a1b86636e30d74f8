// Bad input on the scripted machine: hostile drop files, names, screen files
// and caller bytes, and a carrier that drops where no other test drops it.
// Each case states what the door does instead of crashing or hanging.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/session_state.h"
#include "door/ansi.h"
#include "door/ansi_codes.h"
#include "door/door_io.h"
#include "game/caption.h"
#include "game/game.h"
#include "machine/console.h"
#include "session/drop_file.h"
#include "session/startup.h"
#include "session/status_bar.h"
#include "support/drop_file_builder.h"
#include "support/game_script.h"
#include "support/scratch_dir.h"
#include "support/scripted_platform.h"

namespace ashtrek {
namespace {

using test::GameScript;
using test::ScopedSetting;
using test::ScratchDir;
using test::ScriptedPlatform;

const std::string kLimitMessage =
    "\x0c"
    "Local time limit reached. Exiting door...\r\n\r\n";

std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(byte(gen));
  return s;
}

// Twelve lines, each the same.
std::string Lines(const std::string& line) {
  std::string s;
  for (int i = 0; i < 12; ++i) s += line + "\r\n";
  return s;
}

// The drop file with these name lines and minutes.
std::string DropBytes(const std::string& first, const std::string& last, const std::string& minutes) {
  test::DropFile drop;
  drop.First = first;
  drop.Last = last;
  drop.Minutes = minutes;
  return drop.Bytes();
}

// A scratch directory for a door start's drop file, found by its usual name.
class BadDropFile : public ::testing::Test {
 protected:
  ~BadDropFile() override { SetCommandArguments({}); }
  ScratchDir dir;
  ScopedSetting noPath{"ASHTREK_DROPFILE", nullptr};
};

// ---- the drop file -------------------------------------------------------

// Whatever bytes the file holds, the door starts, plays and leaves normally:
// lines end at CR or LF, 1Ah ends the file, NUL and FFh are bytes like any
// other.
TEST_F(BadDropFile, BinaryDropFilesStillGiveASession) {
  std::string all;  // every byte value in order: line 1 is 00h-09h, 1Ah ends it
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const struct {
    const char* name;
    std::string bytes;
    std::string bbs;  // as the farewell names it
  } cases[] = {
      {"every byte value", all, all.substr(0, 10)},
      {"random bytes", RandomBytes(64 * 1024, 1996), ""},
      {"NUL lines", Lines(std::string(200, '\0')), std::string(200, '\0')},
      {"FFh lines", Lines(std::string(200, '\xff')), std::string(200, '\xff')},
      {"Ctrl-Z first", "\x1a" + test::DropFile{}.Bytes(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPlatform fresh;
    ScratchDir::Write("DORINFO1.DEF", c.bytes);
    fresh.CallerTypes("4\r");
    EXPECT_EQ(fresh.Run([] { DoorMain({"0", "1"}, TitleMenu); }), 0);
    EXPECT_GT(Session.MinutesLeft, 0);
    if (!c.bbs.empty() || c.bytes[0] == '\x1a') {
      EXPECT_EQ(Session.BbsName.str(), c.bbs);
      EXPECT_NE(fresh.Sent.find("return to " + c.bbs + " by pressing <ENTER>..."), std::string::npos);
      EXPECT_EQ(Session.BaudRate, 19200);
      EXPECT_EQ(Session.MinutesLeft, 30);
    }
  }
}

// A line of megabytes is cut at 255 bytes and the rest of it skipped; the
// lines after it are read as usual.
TEST_F(BadDropFile, MegabyteLinesAreCutAndTheRestStillRead) {
  const std::string huge(3 * 1024 * 1024, 'N');
  const struct {
    const char* name;
    std::string bytes;
    std::string user;
    std::int16_t minutes;
  } cases[] = {
      {"board name",
       [&] {
         test::DropFile drop;
         drop.Bbs = huge;
         return drop.Bytes();
       }(),
       "JOHN SMITH", 45},
      {"first name", DropBytes(huge, "SMITH", "45"), std::string(255, 'N'), 45},
      {"no line end at all", huge, "", 30},
  };
  ScriptedPlatform machine;
  SetCommandArguments({"0"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session = SessionState{};
    ScratchDir::Write("DORINFO1.DEF", c.bytes);
    ASSERT_FALSE(machine.Run([] { ReadDropFile(); }).has_value());
    EXPECT_EQ(Session.UserName.str(), c.user);
    EXPECT_EQ(Session.MinutesLeft, c.minutes);
  }
}

// A negative or zero allowance ends the session at its first write with the
// time-limit message on both sides; a line that is no number gives 30.
TEST_F(BadDropFile, MinutesThatAreNoAllowance) {
  const struct {
    const char* minutes;
    int code;
    const char* bar;
  } cases[] = {{"-5", 3, " Time left: -4 minutes"},
               {"0", 3, " Time left: 1 minutes"},
               {"-32768", 3, " Time left: -32767 minutes"},
               {"thirty", 0, " Time left: 31 minutes"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.minutes);
    ScriptedPlatform machine;
    ScratchDir::Write("DORINFO1.DEF", DropBytes("JOHN", "SMITH", c.minutes));
    // The bar as start-up drew it: at the first wait, or where the door ended.
    std::string bar;
    machine.OnIdle = [&] {
      if (bar.empty()) bar = machine.RowText(25);
      machine.CallerTypes("4\r");
    };
    EXPECT_EQ(machine.Run([] { DoorMain({"0", "1"}, TitleMenu); }), c.code);
    if (bar.empty()) bar = machine.RowText(25);
    EXPECT_EQ(bar.substr(0, std::string(c.bar).size()), c.bar);
    if (c.code == 3) {
      EXPECT_EQ(machine.Sent, kLimitMessage);
    }
  }
}

// ---- the caller's name in the Hall of Survivors --------------------------

// Control bytes of the name (ESC and DEL can come from the drop file; a CR
// or LF there ends the line) are written as "?" so the Hall shows cleanly.
TEST_F(BadDropFile, ControlBytesOfTheNameAreMaskedInTheHall) {
  const struct {
    const char* name;
    std::string first, last;
    std::string inHall;
  } cases[] = {
      {"ESC and DEL", "\x1b[2JAnn", "Sm\x7fith", "?[2JAnn Sm?ith"},
      {"CR ends the line", "Ann\rMarie", "Smith", "Ann Marie"},
      {"LF ends the line", "Ann\nMarie", "Smith", "Ann Marie"},
  };
  ScriptedPlatform machine;
  SetCommandArguments({"0"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove("survive.txt");
    ScratchDir::Write("DORINFO1.DEF", DropBytes(c.first, c.last, "45"));
    ASSERT_FALSE(machine
                     .Run([] {
                       ReadDropFile();
                       AddSurvivor();
                     })
                     .has_value());
    const std::string hall = ScratchDir::Read("survive.txt");
    const std::string line = hall.substr(hall.rfind("\r\n", hall.size() - 3) + 2);
    EXPECT_EQ(line.substr(0, c.inHall.size() + 1), c.inHall + " ");
    EXPECT_EQ(line.find_first_of("\r\n\x1b\x7f"), line.size() - 2) << line;
  }
  // A CR or LF can only be in the name when something else put it there.
  Session.UserName = "Ann\rSmith\n";
  std::filesystem::remove("survive.txt");
  ASSERT_FALSE(machine.Run([] { AddSurvivor(); }).has_value());
  EXPECT_NE(ScratchDir::Read("survive.txt").find("Ann?Smith?" + std::string(20, ' ') + "on "),
            std::string::npos);
}

// ---- screen files ---------------------------------------------------------

// A screen file of any bytes is shown in the game's window: the status bar
// below it stays as drawn, the cursor stays inside, and the prompt after it
// is still shown. Sequences without a final byte keep at most 33 parameter
// characters and are ended by the next text.
TEST(HostileScreenFile, StaysInsideTheWindowAndLeavesThePromptReadable) {
  std::string every;
  for (int round = 0; round < 16; ++round)
    for (int b = 0; b < 256; ++b)
      if (b != 0x1a) every.push_back(static_cast<char>(b));
  std::string random = RandomBytes(256 * 1024, 437);
  for (char& c : random)
    if (c == '\x1a') c = '\x1b';
  std::string tabs(20000, '\t');
  std::string backs;
  for (int i = 0; i < 40000; ++i) backs += "\x1b[65535D";
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"every byte value", every + "\x1a" + "trailing record"},
      {"random bytes", random},
      {"endless parameters", "\x1b[" + std::string(2 * 1024 * 1024, '7')},
      {"endless separators", "\x1b" + std::string(1024 * 1024, ';')},
      {"numbers past 32 bits",
       "\x1b[99999999999;99999999999H\x1b[99999999999A"
       "X"},
      {"numbers past 16 bits",
       "\x1b[12;40H\x1b[65537A\x1b[65535B\x1b[65535C\x1b[131071;131071H"
       "X"},
      {"rows past the window", "\x1b[24;1HX\x1b[25;80HX\x1b[280;1H\x1b[K\x1b[32767;32767HX\x1b[K"},
      {"record wrapped below zero", backs + "X\x1b[K\x1b[s\x1b[1;1H\x1b[u"
                                            "X"},
      {"tabs past the edge", tabs + "X\x1b[K\x1b[5B\x1b[5CX"},
      {"line feeds past the bottom", std::string(100, '\n') + "\x1b[30B\x1b[1A"
                                                              "X"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPlatform machine;
    ScratchDir dir;
    Session.LocalMode = true;
    Session.MinutesLeft = 30;
    Session.LastMinute = static_cast<std::int16_t>(machine.TimeOfDay().Minute);
    Session.UserName = "JOHN SMITH";
    Session.BbsName = "The Ash Heap";
    AnsiReset();
    ConsoleClear();
    ShowStatusBar();
    const std::string bar24 = machine.RowText(24), bar25 = machine.RowText(25);
    const Cell barCell = machine.CellAt(80, 25);

    ScratchDir::Write("title.ans", c.bytes);
    ASSERT_FALSE(machine
                     .Run([] {
                       DoorShowFile("title.ans");
                       DoorWrite("  Choice:");
                     })
                     .has_value());

    const ConsoleScreen& screen = TheMachine().Screen;
    EXPECT_EQ(machine.RowText(24), bar24);
    EXPECT_EQ(machine.RowText(25), bar25);
    EXPECT_EQ(machine.CellAt(80, 25), barCell);
    EXPECT_EQ(screen.WindowTop(), 1);
    EXPECT_EQ(screen.WindowBottom(), 23);
    EXPECT_GE(screen.CursorY(), 1);
    EXPECT_LE(screen.CursorY(), 23);
    EXPECT_GE(screen.CursorX(), 1);
    EXPECT_LE(screen.CursorX(), 80);
    EXPECT_LE(Ansi.ParamText.size(), 33u);
    EXPECT_FALSE(Ansi.InEscape);
    std::string window;
    for (int row = 1; row <= 23; ++row) window += machine.RowText(row);
    EXPECT_NE(window.find("Choice:"), std::string::npos);
  }
}

// ---- the caller's bytes at the prompts ------------------------------------

// NUL, FFh, telnet negotiation, terminal sequences and a flood of other
// bytes at the menu and at the Enter prompt change nothing: the door says
// and sends exactly what it does for a caller who types only "4" and Enter.
TEST(CallerJunk, AtThePromptsIsDroppedAndNeverEchoed) {
  auto session = [](const std::string& atMenu, const std::string& atEnter) {
    GameScript machine;
    ScratchDir dir;
    machine.CallerSession();
    machine.CallerTypes(atMenu + "4" + atEnter + "\r");
    EXPECT_EQ(machine.Run([] { TitleMenu(); }), std::nullopt);
    return std::make_pair(machine.Script(), machine.Sent);
  };
  const auto clean = session("", "");
  const std::string telnet =
      "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x18\xff\xfd\x1f"  // WILL ECHO, WILL SGA, DO TTYPE, DO NAWS
      "\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0"              // NAWS: 80 x 24
      "\xff\xfa\x18\x00xterm\xff\xf0";                    // TTYPE IS xterm
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"NUL", std::string(16, '\0')},
      {"FFh", std::string(16, '\xff')},
      {"telnet negotiation", std::string(telnet.data(), telnet.size())},
      {"cursor keys", "\x1b[A\x1b[B\x1b[C\x1b[D\x1bOP"},
      {"a megabyte of letters", std::string(1024 * 1024, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto junk = session(c.bytes, c.bytes);
    EXPECT_EQ(junk.first, clean.first);
    EXPECT_EQ(junk.second, clean.second);
  }
}

// ---- the carrier ------------------------------------------------------------

// A caller who hangs up during a caption's pause is noticed at the next
// write, before anything more is shown: exit code 7.
TEST(CarrierLost, DuringACaptionPauseEndsAtTheNextWriteWith7) {
  struct HangsUpInPauses : ScriptedPlatform {
    void Delay(std::uint32_t ms) override {
      ScriptedPlatform::Delay(ms);
      Carrier = false;
    }
  } machine;
  Session.ComPort = 1;
  Session.MinutesLeft = 30;
  Session.LastMinute = static_cast<std::int16_t>(machine.TimeOfDay().Minute);
  EXPECT_EQ(machine.Run([] { ShowCaption("Hello"); }), 7);
  EXPECT_EQ(machine.Sent, "\x0c" + CursorCode(38, 12).str() + ColourCode(9).str() + "Hello");
  EXPECT_EQ(machine.Delays.size(), 1u);
}

// Lost between the two carrier tests of one byte of a screen file: that
// byte is on the local screen only, exit code 2. (Lost before a byte's
// first test it is 7: ShowFileTest.ALostCarrierEndsTheProgramMidFileWithTheFileClosed.)
TEST(CarrierLost, MidScreenFileAfterTheLocalRenderingIsCode2) {
  struct HangsUpAtFour : ScriptedPlatform {
    void Written(const ConsoleScreen&, std::string_view bytes) override {
      if (bytes == "4") Carrier = false;
    }
  } machine;
  ScratchDir dir;
  Session.ComPort = 1;
  Session.MinutesLeft = 30;
  Session.LastMinute = static_cast<std::int16_t>(machine.TimeOfDay().Minute);
  ScratchDir::Write("win.ans", "0123456789");
  EXPECT_EQ(machine.Run([] { DoorShowFile("win.ans"); }), 2);
  EXPECT_EQ(machine.Sent, "0123");
  EXPECT_EQ(machine.RowText(1).substr(0, 6), "01234 ");
}

}  // namespace
}  // namespace ashtrek
