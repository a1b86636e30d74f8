// The real door on a terminal of 80 x 25, started by hand the way a sysop
// does: what the screen shows, how each way of ending leaves the terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/version.h"
#include "support/case_name.h"
#include "support/door_process.h"
#include "support/e2e_helpers.h"
#include "support/pty_session.h"

#ifdef ASHTREK_HAVE_VTERM

namespace ashtrek::test {
namespace {

namespace fs = std::filesystem;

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

// The door as installed, whose caption stays up for its real pause.
TEST(LocalMode, ShowsStatusBarAndCaptionAndCtrlCEndsWith255) {
  ArtDir dir;
  PtySession pty(ASHTREK_REAL_BINARY, dir.Options({"/L"}));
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

// The title caption's pauses, 1680 ms in all for its 19 characters, run on
// the door's clock: in real time in the door as installed, and far shorter
// in the fast-clock door the other tests use (a twentieth).
TEST(LocalMode, TheCaptionPausesTakeTheirTimeOnTheDoorsClock) {
  constexpr int kPauseMs = 19 * 20 + 1000 + 150 + 150;
  ArtDir dir;
  const auto untilTheMenu = [&](const char* binary) {
    PtySession pty(binary, dir.Options({"/L"}));
    EXPECT_TRUE(pty.WaitForText("The Ashtrek", 8000)) << pty.ScreenText();
    const auto shown = std::chrono::steady_clock::now();
    EXPECT_TRUE(AtPrompt(pty)) << pty.ScreenText();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - shown);
    pty.Send("\x03");
    ExpectExitCode(pty.WaitExit(5000), 255);
    return ms.count();
  };
  // The caption is seen a little after it is drawn.
  EXPECT_GE(untilTheMenu(ASHTREK_REAL_BINARY), kPauseMs - 100);
  EXPECT_LT(untilTheMenu(ASHTREK_BINARY), kPauseMs / 2);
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
// at the cursor like any command's and stay after the exit, and the
// standard error (the same terminal) then says what was tried and where to
// look.
struct EarlyMessage {
  const char* Name;
  std::vector<std::string> Args;
  std::vector<std::pair<std::string, std::string>> Env;
  bool DropFile;
  std::string Shown;
  std::string Hint;  // "{dir}" is the door directory
  int Code;
};

void PrintTo(const EarlyMessage& m, std::ostream* os) { *os << m.Name; }

class StartupMessage : public ::testing::TestWithParam<EarlyMessage> {};

TEST_P(StartupMessage, StaysReadableAtTheCursor) {
  const EarlyMessage& m = GetParam();
  ArtDir dir;
  if (m.DropFile) ScratchDir::Write(dir.Path() / "DORINFO1.DEF", "The Keep\r\nS\r\nS\r\nCOM1\r\n");
  PtyOptions options = dir.Options(m.Args);
  options.Env = m.Env;
  PtySession pty(ASHTREK_BINARY, options);
  ExpectExitCode(pty.WaitExit(5000), m.Code);
  const std::string screen = pty.ScreenText();
  const std::size_t shown = screen.find(m.Shown);
  EXPECT_NE(shown, std::string::npos) << screen;
  std::string hint = "ashtrek: " + m.Hint;
  if (auto at = hint.find("{dir}"); at != std::string::npos)
    hint.replace(at, 5, std::filesystem::canonical(dir.Path()).string());
  // The hint stands on a line of its own below the message, last.
  EXPECT_EQ(pty.Output().rfind(hint + "\r\n"), pty.Output().size() - hint.size() - 2) << pty.Output();
  EXPECT_GT(screen.find(hint.substr(0, 40)), shown) << screen;
  // Never the full screen: the message was not put on a screen that goes away.
  EXPECT_EQ(pty.Output().find("\x1b[?1049h"), std::string::npos);
  EXPECT_EQ(pty.CursorColumn(), 1);
  ExpectSane(pty);
}

INSTANTIATE_TEST_SUITE_P(
    LocalMode, StartupMessage,
    ::testing::Values(
        // No argument: port 0, which no driver serves.
        EarlyMessage{"NoArgument",
                     {},
                     {},
                     false,
                     "\u2666 Fossil driver is not loaded.",
                     "no line for port 0: the start names no port (see ashtrek --help and ashtrek(6))",
                     1},
        // A door start without the drop file.
        EarlyMessage{
            "NoDropFile",
            {"0"},
            {},
            false,
            "DORINFO1.DEF FILE NOT FOUND!",
            "no drop file at {dir}/dorinfo1.def (name it with -D or ASHTREK_DROPFILE; see ashtrek(6))",
            2},
        // A line that cannot be opened: the device tried and the system's
        // reason.
        EarlyMessage{"NoDevice",
                     {"0", "1"},
                     {{"ASHTREK_COM1", "/nonexistent/tty"}},
                     true,
                     "\u2666 Fossil driver is not loaded.",
                     "no line for port 1: /nonexistent/tty: No such file or directory (set ASHTREK_COM1; see "
                     "ashtrek(6))",
                     1},
        EarlyMessage{
            "NoDescriptor",
            {"--line", "telnet:fd:9"},
            {},
            true,
            "\u2666 Fossil driver is not loaded.",
            "no line for port 1: telnet:fd:9: Bad file descriptor (set ASHTREK_COM1; see ashtrek(6))",
            1}),
    CaseName{});

// A screen file the door may not use (one without write permission bits
// is that for root too) is shown as not found, and the sysop is told why
// once a session: on the terminal after the door, in the log without one.
TEST(LocalMode, AScreenFileItMayNotUseIsExplainedOnceAfterTheDoor) {
  ArtDir dir;
  const fs::path title = dir.Path() / "title.ans";
  fs::permissions(title, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string notice =
      "ashtrek: title.ans: " + fs::canonical(title).string() +
      " is there but has no write permission bits: shown to the caller as not found\r\n";
  PtySession pty(ASHTREK_BINARY, dir.Options());
  ASSERT_TRUE(AtPrompt(pty)) << pty.ScreenText();
  EXPECT_NE(pty.ScreenText().find("File title.ans not found."), std::string::npos) << pty.ScreenText();
  pty.Send("3");  // the empty Hall, then the title once more
  ASSERT_TRUE(pty.WaitForText("nobody has survived", 10000)) << pty.ScreenText();
  ASSERT_TRUE(AtPrompt(pty)) << pty.ScreenText();
  ASSERT_NO_FATAL_FAILURE(LeaveTheMenu(pty));
  ExpectExitCode(pty.WaitExit(8000), 0);
  const std::string& out = pty.Output();
  const std::size_t at = out.find(notice);
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_EQ(out.find(notice, at + 1), std::string::npos) << "told twice";
  EXPECT_GT(at, out.rfind("\x1b[?1049l")) << "written onto the door's screen";
  ExpectSane(pty);

  // Without a terminal: on the standard error, a log, at once.
  ScratchDir logs;
  const fs::path log = logs.Path() / "door.log";
  const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(logFd, 0);
  DoorProcessOptions options;
  options.Args = {"/L"};
  options.WorkDir = dir.Path();
  options.Stderr = logFd;
  DoorProcess door(ASHTREK_BINARY, options);
  close(logFd);
  ASSERT_TRUE(door.Started());
  const std::string line = notice.substr(0, notice.size() - 2) + "\n";
  for (int i = 0; i < 100 && ScratchDir::Read(log) != line; ++i) usleep(50 * 1000);
  EXPECT_EQ(ScratchDir::Read(log), line);
  door.Kill(SIGTERM);
  ExpectEndedBySignal(door.WaitExit(5000), SIGTERM);
}

// What a Linux user tries first: the usage and the version on the standard
// output, exit code 0, the terminal left as it was.
TEST(LocalMode, HelpAndVersionAnswerOnTheStandardOutput) {
  const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
      {{"--help"},
       {"Usage: ashtrek SPEED [PORT [DROPFILE]]", "-D DROPFILE", "/L", "ASHTREK_COM1", "ASHTREK_CHARSET",
        "man 6 ashtrek"}},
      {{"-h"}, {"Usage: ashtrek SPEED [PORT [DROPFILE]]"}},
      {{"--version"}, {std::string("ashtrek ") + kVersion + "\r\n"}},
  };
  for (const auto& [args, expected] : cases) {
    SCOPED_TRACE(args.front());
    ArtDir dir;
    PtySession pty(ASHTREK_BINARY, dir.Options(args));
    ExpectExitCode(pty.WaitExit(5000), 0);
    for (const std::string& text : expected) EXPECT_NE(pty.Output().find(text), std::string::npos) << text;
    EXPECT_EQ(pty.Output().find("\x1b"), std::string::npos) << "plain text only";
    ExpectSane(pty);
  }
}

}  // namespace
}  // namespace ashtrek::test

#else

TEST(LocalMode, NeedsLibvterm) { GTEST_SKIP() << "libvterm was not found"; }

#endif
