// The real door on a terminal of 80 x 25, started by hand the way a sysop
// does: what the screen shows, how each way of ending leaves the terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/e2e_helpers.h"
#include "support/pty_session.h"

#ifdef ASHTREK_HAVE_VTERM

namespace ashtrek::test {
namespace {

// The terminal is as a shell expects it: line mode, echo, signals, CR
// mapped on input and LF on output, the cursor visible, the normal screen,
// no colours left set.
void ExpectSane(const PtySession& pty) {
  ExpectShellTerminal(pty);
  termios t = pty.Modes();
  EXPECT_TRUE(t.c_iflag & ICRNL);
  EXPECT_TRUE(t.c_oflag & ONLCR);
}

bool AtPrompt(PtySession& pty) { return pty.WaitForText("Choice:", 8000); }

TEST(LocalMode, ShowsStatusBarAndCaptionAndCtrlCEndsWith255) {
  ArtDir dir;
  PtySession pty(ASHTREK_BINARY, dir.Options({"/L"}));
  ASSERT_TRUE(pty.Started());

  const std::string caption = kBullets + " The Ashtrek " + kBullets;
  const std::string bar = StatusBarRow("SYSOP on Some BBS");
  const std::string minutes = " Time left: 31 minutes";
  // A repaint may reach the terminal in pieces: wait for the whole of it.
  ASSERT_TRUE(pty.WaitFor(
      [&] {
        return pty.Row(12).find(caption) != std::string::npos && pty.Row(24) == bar &&
               pty.Row(25) == minutes && pty.Cell(80, 25).Background == 7;
      },
      5000))
      << pty.ScreenText();
  EXPECT_TRUE(pty.AltScreen());
  for (int row : {24, 25}) {
    for (int column = 1; column <= 80; ++column) {
      ScreenCell cell = pty.Cell(column, row);
      ASSERT_EQ(cell.Foreground, 0) << "column " << column << " row " << row;
      ASSERT_EQ(cell.Background, 7) << "column " << column << " row " << row;
    }
  }
  // The caption starts in bright red and fades: some red it is.
  int captionColour = pty.Cell(40, 12).Foreground;
  EXPECT_TRUE(captionColour == 9 || captionColour == 1 || captionColour == 8) << captionColour;

  ASSERT_TRUE(AtPrompt(pty)) << pty.ScreenText();
  pty.Send("\x03");
  ExpectExitCode(pty.WaitExit(5000), 255);
  // Back on the normal screen, the break's report is still there to read.
  EXPECT_NE(pty.ScreenText().find("^C"), std::string::npos) << pty.ScreenText();
  ExpectSane(pty);
}

// The usual terminal of 80 x 24: the status bar keeps both its rows in
// view, the screen's top row gives way.
TEST(LocalMode, AnEightyByTwentyFourTerminalShowsTheTimeLeft) {
  ArtDir dir;
  PtyOptions options = dir.Options({"/L"});
  options.Rows = 24;
  PtySession pty(ASHTREK_BINARY, options);
  const std::string bar = StatusBarRow("SYSOP on Some BBS");
  ASSERT_TRUE(
      pty.WaitFor([&] { return pty.Row(23) == bar && pty.Row(24) == " Time left: 31 minutes"; }, 5000))
      << pty.ScreenText();
  ASSERT_TRUE(AtPrompt(pty)) << pty.ScreenText();
  pty.Send("\x03");
  ExpectExitCode(pty.WaitExit(5000), 255);
  ExpectSane(pty);
}

TEST(LocalMode, InterruptSignalIsCtrlBreakToo) {
  ArtDir dir;
  PtySession pty(ASHTREK_BINARY, dir.Options({"/L"}));
  ASSERT_TRUE(AtPrompt(pty)) << pty.ScreenText();
  pty.Kill(SIGINT);
  ExpectExitCode(pty.WaitExit(5000), 255);
  EXPECT_NE(pty.ScreenText().find("^C"), std::string::npos) << pty.ScreenText();
  ExpectSane(pty);
}

// SIGTERM, SIGHUP with no caller on a line, and the rest below: the
// terminal is given back and the door ends by that very signal.
class EndedBySignal : public ::testing::TestWithParam<int> {};

TEST_P(EndedBySignal, LeavesTheTerminalSaneAndEndsByIt) {
  ArtDir dir;
  PtySession pty(ASHTREK_BINARY, dir.Options({"/L"}));
  ASSERT_TRUE(AtPrompt(pty)) << pty.ScreenText();
  pty.Kill(GetParam());
  ExpectEndedBySignal(pty.WaitExit(5000), GetParam());
  ExpectSane(pty);
}

// Every other signal whose default ends a program is caught the same way:
// the terminal must never be left raw in the alternate screen.
INSTANTIATE_TEST_SUITE_P(LocalMode, EndedBySignal,
                         ::testing::Values(SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU,
                                           SIGVTALRM, SIGPROF, SIGPWR, SIGRTMIN + 2),
                         [](const auto& tested) {
                           const char* abbrev = sigabbrev_np(tested.param);  // none for real-time ones
                           std::string name = abbrev ? abbrev : "RTMIN_PLUS_2";
                           for (char& c : name) c = static_cast<char>(std::tolower(c));
                           return "Sig" + name;
                         });

// The door's own /L and the door kits' -L, in any case and with more
// options after it, are the same local session.
TEST(LocalMode, WholeMenuWalkEndsWithZero) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"/L"}, {"-L"}, {"-l", "-N", "1", "-D", "nowhere/DOOR32.SYS"}}) {
    SCOPED_TRACE(args.front());
    ArtDir dir;
    PtySession pty(ASHTREK_BINARY, dir.Options(args));
    ASSERT_TRUE(AtPrompt(pty)) << pty.ScreenText();
    EXPECT_EQ(pty.Row(24), StatusBarRow("SYSOP on Some BBS"));
    ASSERT_NO_FATAL_FAILURE(LeaveTheMenu(pty));
    ASSERT_TRUE(pty.WaitForRow(12, kBullets + " Returning to Some BBS " + kBullets, 5000))
        << pty.ScreenText();
    ExpectExitCode(pty.WaitExit(8000), 0);
    // A normal end leaves nothing behind on the shell's screen.
    EXPECT_EQ(pty.ScreenText().find("Returning"), std::string::npos) << pty.ScreenText();
    ExpectSane(pty);
  }
}

// Start-up messages come before the door takes the screen: they are printed
// at the cursor like any command's and stay after the exit.
struct EarlyMessage {
  const char* Name;
  std::vector<std::string> Args;
  std::string Shown;
  int Code;
};

void PrintTo(const EarlyMessage& m, std::ostream* os) { *os << m.Name; }

class StartupMessage : public ::testing::TestWithParam<EarlyMessage> {};

TEST_P(StartupMessage, StaysReadableAtTheCursor) {
  const EarlyMessage& m = GetParam();
  ArtDir dir;
  PtySession pty(ASHTREK_BINARY, dir.Options(m.Args));
  ExpectExitCode(pty.WaitExit(5000), m.Code);
  EXPECT_NE(pty.ScreenText().find(m.Shown), std::string::npos) << pty.ScreenText();
  // Never the full screen: the message was not put on a screen that goes away.
  EXPECT_EQ(pty.Output().find("\x1b[?1049h"), std::string::npos);
  EXPECT_EQ(pty.CursorColumn(), 1);
  ExpectSane(pty);
}

INSTANTIATE_TEST_SUITE_P(LocalMode, StartupMessage,
                         ::testing::Values(
                             // No argument: port 0, which no driver serves.
                             EarlyMessage{"NoArgument", {}, "\u2666 Fossil driver is not loaded.", 1},
                             // A door start without the drop file.
                             EarlyMessage{"NoDropFile", {"0"}, "DORINFO1.DEF FILE NOT FOUND!", 2}),
                         CaseName{});

}  // namespace
}  // namespace ashtrek::test

#else

TEST(LocalMode, NeedsLibvterm) { GTEST_SKIP() << "libvterm was not found"; }

#endif
