// A win on the Linux machine, the sysop's terminal a pseudo-terminal, under
// faults from outside: a file size limit on the process, signals and a
// hang-up while another node holds the Hall's lock. The door's
// code runs in a forked child on the terminal, from its first clear (the
// full-screen view, the raw keyboard) to its end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "base/door_start.h"
#include "base/session_state.h"
#include "game/game.h"
#include "link/fossil.h"
#include "machine/console.h"
#include "platform/line_driver.h"
#include "platform/linux_platform.h"
#include "session/startup.h"
#include "session/status_bar.h"
#include "support/caller_line.h"
#include "support/case_name.h"
#include "support/drop_file_builder.h"
#include "support/lock_holder.h"
#include "support/pty_session.h"
#include "support/scratch_dir.h"

#ifdef ASHTREK_HAVE_VTERM

namespace ashtrek::test {
namespace {

using linux_platform::LinuxPlatform;

const std::string kHall = "\x1b[1;31m\r\n   Hall\r\n\x1b[0;37m\r\nAnn on a day after 9 days.\r\n";

// The door as start-up leaves it, on the terminal of the standard streams:
// a local session, or a door session on the caller's line of port 1. Then
// `before` and a win; the code it ends with is the child's exit code.
int WinOnTheTerminal(bool localMode, const std::string& userName, const std::function<void()>& before) {
  closefrom(STDERR_FILENO + 1);   // the test's ends of the terminals are not the door's
  Settings = ReadDoorSettings();  // the door's line, as its start-up reads it
  LinuxPlatform platform;
  platform.Install(TheMachine());
  platform.UseLineDriver(linux_platform::MakeLineDriver([&platform] { platform.CallerUsesStandardStreams(); },
                                                        [&platform] { platform.LineActivated(); }));
  Session.LocalMode = localMode;
  Session.UserName = userName;
  Session.BbsName = "The Keep";
  Session.ComPort = 1;
  Session.MinutesLeft = 30;
  if (!localMode) FossilInit(1);
  ConsoleClear();
  ShowStatusBar();
  ConsoleWrite("winning\r\n");
  before();
  AddSurvivor();
  EndProgram(0);
}

// What a shell expects of its terminal once the door has gone.
void ExpectSaneTerminal(const PtySession& pty) {
  const termios t = pty.Modes();
  EXPECT_TRUE(t.c_lflag & ECHO);
  EXPECT_TRUE(t.c_lflag & ICANON);
  EXPECT_TRUE(t.c_lflag & ISIG);
  EXPECT_TRUE(pty.CursorVisible());
  EXPECT_FALSE(pty.AltScreen());
}

// A size limit is a full disk: the door does not die of SIGXFSZ but stops
// with the file error, the terminal given back and the Hall as it was.
TEST(HallFaults, AFileSizeLimitIsAFullDisk) {
  ScratchDir dir;
  ScratchDir::Write("survive.txt", kHall);
  PtyOptions options;
  options.WorkDir = dir.Path();
  PtySession pty(
      [] {
        return WinOnTheTerminal(true, "John Smith", [] {
          rlimit limit{kHall.size() + 10, kHall.size() + 10};
          setrlimit(RLIMIT_FSIZE, &limit);
        });
      },
      options);
  auto status = pty.WaitExit(10000);
  ASSERT_TRUE(status) << pty.ScreenText();
  EXPECT_TRUE(status->Exited) << "died of signal " << status->Signal;
  EXPECT_EQ(status->Code, 101);
  EXPECT_NE(pty.ScreenText().find("Runtime error 101 at write survive.txt."), std::string::npos)
      << pty.ScreenText();
  ExpectSaneTerminal(pty);
  EXPECT_EQ(ScratchDir::Read("survive.txt"), kHall);
}

// While another node holds the lock, each way a wait of the door ends ends
// this one too, within a second: signals that end the door give the
// terminal back and kill it by the same signal, Ctrl-C is the break, a
// hang-up in a door session the lost carrier.
struct LockCase {
  const char* Name;
  bool LocalMode;
  int Signal;  // sent to the door; 0: the caller hangs up instead
  int Code;    // exit code, or
  int DiedOf;  // the signal it dies of
};
// Listed by what it is, not as the bytes of the record.
void PrintTo(const LockCase& c, std::ostream* os) { *os << c.Name; }

class LockWait : public ::testing::TestWithParam<LockCase> {};

TEST_P(LockWait, EndsWithinASecond) {
  const LockCase& c = GetParam();
  ScratchDir dir;
  CallerLine caller;
  ASSERT_TRUE(caller.Ready());
  LockHolder other;  // another node, stuck inside its win
  ASSERT_TRUE(other.Take());
  PtyOptions options;
  options.WorkDir = dir.Path();
  options.Env = {{"ASHTREK_COM1", caller.DevicePath()}};
  PtySession pty([&c] { return WinOnTheTerminal(c.LocalMode, "Bo", [] {}); }, options);
  ASSERT_TRUE(pty.WaitForText("winning", 10000)) << pty.ScreenText();
  for (int i = 0; i < 15; ++i) {  // the door goes on into the lock's wait
    pty.Pump(20);
    caller.Pump(0);
  }
  ASSERT_FALSE(pty.WaitExit(0)) << "the door did not wait for the lock";

  const auto start = std::chrono::steady_clock::now();
  if (c.Signal)
    pty.Kill(c.Signal);
  else
    caller.HangUp();
  auto status = pty.WaitExit(10000);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  ASSERT_TRUE(status) << "the door waited on for the lock";
  EXPECT_LT(ms, 1500) << "a loaded machine may take a little longer than the second";
  if (c.DiedOf) {
    EXPECT_FALSE(status->Exited) << "exit code " << status->Code;
    EXPECT_EQ(status->Signal, c.DiedOf);
  } else {
    EXPECT_TRUE(status->Exited) << "died of signal " << status->Signal;
    EXPECT_EQ(status->Code, c.Code);
  }
  ExpectSaneTerminal(pty);
  EXPECT_FALSE(ScratchDir::Exists("survive.txt"));
}

INSTANTIATE_TEST_SUITE_P(HallFaults, LockWait,
                         ::testing::Values(LockCase{"Sigterm", true, SIGTERM, 0, SIGTERM},
                                           LockCase{"SigintIsTheBreak", true, SIGINT, 255, 0},
                                           LockCase{"SighupOfALocalSession", true, SIGHUP, 0, SIGHUP},
                                           LockCase{"SighupOfADoorSessionIsTheCarrier", false, SIGHUP, 2, 0},
                                           LockCase{"TheCallerHangsUp", false, 0, 2, 0},
                                           LockCase{"Sigquit", true, SIGQUIT, 0, SIGQUIT},
                                           LockCase{"Sigusr1", false, SIGUSR1, 0, SIGUSR1},
                                           LockCase{"Sigalrm", true, SIGALRM, 0, SIGALRM}),
                         CaseName{});

// At every limit on descriptors (ulimit -n) the door may be started with,
// a winner is recorded; or else the door says at start-up, before anything
// is played, that it has too few, and ends with 4. Never does a win come
// to its end and lose the line for want of a descriptor. The door starts as
// the program does, on the terminal (drawn there, or headless with its
// screen on the null device), locally or for a caller on a line.
struct LimitCase {
  const char* Name;
  bool LocalMode;
  bool Headless;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.Name; }

class DescriptorLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(DescriptorLimit, AWinIsRecordedOrTheDoorSaysSoAtTheStart) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own (a pipe for each look at a dynamic "
                  "type), so a door short of them cannot run under it";
#endif
  const LimitCase& c = GetParam();
  int recorded = 0;
  for (rlim_t limit = 3; limit <= 14; ++limit) {
    ScratchDir dir;
    DropFile drop;
    WriteDropFile(dir.Path() / "DORINFO1.DEF", drop);
    CallerLine caller;
    ASSERT_TRUE(caller.Ready());
    PtyOptions options;
    options.WorkDir = dir.Path();
    options.Env = {{"ASHTREK_COM1", caller.DevicePath()}};
    options.Unset = {"ASHTREK_DROPFILE"};
    PtySession pty(
        [&c, limit] {
          closefrom(STDERR_FILENO + 1);  // the test's ends of the terminals are not the door's
          if (c.Headless) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            close(null);
          }
          rlimit r{limit, limit};
          setrlimit(RLIMIT_NOFILE, &r);
          LinuxPlatform platform;
          platform.Install(TheMachine());
          platform.UseLineDriver(
              linux_platform::MakeLineDriver([&platform] { platform.CallerUsesStandardStreams(); },
                                             [&platform] { platform.LineActivated(); }));
          DoorMain({c.LocalMode ? "/L" : "0", "1"}, [] {
            Session.UserName = "Ann";
            DayCount = 9;
            AddSurvivor();
          });
          return 99;  // the door's start ends the program
        },
        options);
    auto status = pty.WaitExit(10000);
    caller.Pump(0);
    ASSERT_TRUE(status) << limit << ": " << pty.ScreenText();
    ASSERT_TRUE(status->Exited) << limit << ": died of signal " << status->Signal;
    const bool said =
        pty.Output().find("Too few file descriptors for the door: 3 needed, ") != std::string::npos;
    if (status->Code == 0) {
      ++recorded;
      EXPECT_FALSE(said) << limit;
      EXPECT_NE(ScratchDir::Read("survive.txt").find("Ann                           on "), std::string::npos)
          << limit;
    } else {
      EXPECT_EQ(status->Code, 4) << limit << ": " << pty.Output();
      EXPECT_TRUE(said) << limit << ": " << pty.Output();
      EXPECT_FALSE(ScratchDir::Exists("survive.txt")) << limit;
      // Before the caller sees anything of the game.
      EXPECT_EQ(caller.Received().find("Ashtrek"), std::string::npos) << limit;
    }
    EXPECT_EQ(pty.Output().find("Runtime error 004"), std::string::npos) << limit << ": " << pty.Output();
  }
  EXPECT_GT(recorded, 0) << "no limit was enough for a win";
}

INSTANTIATE_TEST_SUITE_P(HallFaults, DescriptorLimit,
                         ::testing::Values(LimitCase{"DoorOnTheTerminal", false, false},
                                           LimitCase{"DoorHeadless", false, true},
                                           LimitCase{"LocalOnTheTerminal", true, false},
                                           LimitCase{"LocalHeadless", true, true}),
                         CaseName{});

// A bell in the caller's name is shown on the status bar as its glyph and
// never sent to the terminal, however often the bar is drawn.
TEST(StatusBarOnTheTerminal, ABellInANameNeverRings) {
  PtySession pty([] {
    LinuxPlatform platform;
    platform.Install(TheMachine());
    Session.UserName = "Bell\aName";
    Session.BbsName = "The Keep";
    ConsoleClear();
    for (int i = 0; i < 3; ++i) ShowStatusBar();
    ConsoleReadKey();  // until the test has looked
    return 0;
  });
  ASSERT_TRUE(
      pty.WaitForRow(24, " Ashtrek v1.0" + std::string(21, ' ') + "Bell\u2022Name on The Keep", 10000))
      << pty.ScreenText();
  pty.Send("x");
  auto status = pty.WaitExit(10000);
  ASSERT_TRUE(status);
  EXPECT_EQ(pty.Output().find('\a'), std::string::npos);
}

}  // namespace
}  // namespace ashtrek::test

#endif  // ASHTREK_HAVE_VTERM
