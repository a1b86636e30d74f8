// The real door against bad input and faults: hostile screen files on a real
// terminal, a caller who floods the line with junk, a caller who hangs up (or
// a signal) at each kind of write and wait, and a local side that is no
// terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/caller_line.h"
#include "support/case_name.h"
#include "support/door_process.h"
#include "support/drop_file_builder.h"
#include "support/e2e_helpers.h"
#include "support/pty_session.h"
#include "support/scratch_dir.h"

#ifdef ASHTREK_HAVE_VTERM

namespace ashtrek::test {
namespace {

namespace fs = std::filesystem;

const std::string kFarewell = "return to The Ash Heap by pressing <ENTER>...";

// A door directory: the art, a drop file for a caller on port 1 with 30
// minutes, and optionally a title screen of its own.
class DoorDir : public ArtDir {
 public:
  explicit DoorDir(const std::string& title = {}) {
    if (!title.empty()) ScratchDir::Write(Path() / "title.ans", title);
    DropFile drop;
    drop.Speed = "19200 BAUD,N,8,1";
    drop.Minutes = "30";
    WriteDropFile(Path() / "DORINFO1.DEF", drop);
  }
  // The door started by the board for the caller on this line.
  PtyOptions Door(const CallerLine& caller) const {
    PtyOptions o = Options({"0", "1"});
    o.Env = {{"ASHTREK_COM1", caller.DevicePath()}};
    o.Unset = {"ASHTREK_DROPFILE"};
    return o;
  }
};

// A value in kB from /proc/<pid>/status ("VmHWM"), -1 if unknown.
long StatusKb(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return -1;
}

// The processor time the process has used, in seconds.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream rest(all.substr(all.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stol(field);
  return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// ---- screen files ---------------------------------------------------------

// A title screen of random bytes, sequences with numbers past 16 and 32
// bits, and a sequence of a megabyte of digits that never ends: the real
// terminal keeps the status bar, the menu prompt comes up and works.
TEST(BadInput, AHostileTitleScreenLeavesTheStatusBarAndThePrompt) {
  std::mt19937 gen(2024);
  std::string random(64 * 1024, '\0');
  for (char& c : random) {
    c = static_cast<char>(gen() & 0xFF);
    if (c == '\x1a') c = '\x1b';
  }
  const std::string title = random +
                            "\x0c"
                            "\x1b[99999999999;99999999999H\x1b[65537A\x1b[131071B" +
                            "\x1b[280;1H\x1b[K\x1b[" + std::string(1024 * 1024, '9');
  DoorDir dir(title);
  PtySession pty(ASHTREK_BINARY, dir.Options());
  ASSERT_TRUE(pty.WaitForRow(1, "Choice:", 30000)) << pty.ScreenText();
  ASSERT_TRUE(pty.WaitFor(
      [&] {
        return pty.Row(24) == StatusBarRow("SYSOP on Some BBS") && pty.Row(25) == " Time left: 31 minutes";
      },
      5000))
      << pty.ScreenText();
  ASSERT_NO_FATAL_FAILURE(LeaveTheMenu(pty));
  ExpectExitCode(pty.WaitExit(10000), 0);
  ExpectShellTerminal(pty);
}

// ---- the caller's line --------------------------------------------------

// Two megabytes of every byte but the menu's keys and Enter, sent from the
// start (through the title caption, at the menu and at the Enter prompt):
// NUL, FFh, telnet negotiation, Ctrl-C, XON/XOFF and the rest are taken one
// by one and dropped, the door's memory stays flat, and "4" and Enter after
// the flood still lead out.
TEST(BadInput, ACallerFloodingTheLineIsHeardOutWithoutGrowingMemory) {
  std::string junk = "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x18\xff\xfd\x1f";
  for (int b = 0; b < 256; ++b)
    if (b != '\r' && (b < '1' || b > '4')) junk.push_back(static_cast<char>(b));
  constexpr std::size_t kFlood = 2 * 1024 * 1024;
  CallerLine caller;
  ASSERT_TRUE(caller.Ready());
  DoorDir dir;
  PtySession pty(ASHTREK_BINARY, dir.Door(caller));
  ASSERT_TRUE(pty.Started());

  // From the door's first text on: the line is raw by then.
  ASSERT_TRUE(caller.WaitFor(
      [&] {
        pty.Pump(0);
        return !caller.Received().empty();
      },
      10000));
  long peakAtMenu = -1;
  std::size_t sent = 0;
  while (sent < kFlood) {
    caller.Send(junk);
    sent += junk.size();
    pty.Pump(0);
    if (peakAtMenu < 0 && caller.Received().find("Choice:") != std::string::npos)
      peakAtMenu = StatusKb(pty.Pid(), "VmHWM");
  }
  ASSERT_TRUE(caller.WaitForText("Choice:", 10000)) << caller.ScreenText();
  if (peakAtMenu < 0) peakAtMenu = StatusKb(pty.Pid(), "VmHWM");
  caller.Send("4");
  ASSERT_TRUE(caller.WaitFor(
      [&] {
        pty.Pump(0);
        return caller.Received().find(kFarewell) != std::string::npos;
      },
      60000))
      << caller.ScreenText();
  const long peakAfter = StatusKb(pty.Pid(), "VmHWM");
  for (int i = 0; i < 64; ++i) caller.Send(junk);
  caller.Send("\r");
  ExpectExitCode(pty.WaitExit(10000), 0);
  ASSERT_GT(peakAtMenu, 0);
  EXPECT_LT(peakAfter - peakAtMenu, 1024) << "kB more at the peak after " << sent << " bytes";
  // Nothing of the junk came back: the caller got the door's own text only.
  EXPECT_LT(caller.Received().size(), kFlood / 8);
}

// A caller who floods the menu with bytes that are no key, in big writes
// and a byte at a time, costs the door at most a tenth of one core, as on
// every other kind of line (SocketCaller.AFloodAtTheMenuCostsTheDoorAtMostATenthOfACore).
// Each way floods a door of its own, side by side.
TEST(BadInput, AFloodAtTheMenuCostsTheDoorAtMostATenthOfACore) {
  struct Visit {
    CallerLine Caller;
    DoorDir Dir;
    PtySession Pty;
    Visit() : Pty(ASHTREK_BINARY, Dir.Door(Caller)) {}
  };
  const Flooding ways[] = {kJunkFlood, kByteFlood};
  std::vector<std::unique_ptr<Visit>> visits;
  FloodSideBySide(std::size(ways), [&](std::size_t i) -> DoorFlood {
    Visit& v = *visits.emplace_back(std::make_unique<Visit>());
    if (!v.Caller.Ready()) return {ways[i].Name, -1, {}, {}, {}};
    return {ways[i].Name, v.Pty.Pid(),
            [&v] {
              const bool atMenu = v.Caller.WaitFor(
                  [&] {
                    v.Pty.Pump(0);
                    return v.Caller.Received().find("Choice:") != std::string::npos;
                  },
                  20000);
              EXPECT_TRUE(atMenu) << v.Caller.ScreenText();
              return atMenu;
            },
            [&v, f = ways[i]] {
              std::size_t sent = 0;
              // In pieces, so that the door's own terminal is read meanwhile.
              for (int piece = 0; piece < 20; ++piece) {
                sent += v.Caller.Flood(f.Unit, f.Chunk, kFloodMs / 20);
                v.Pty.Pump(0);
              }
              return sent;
            },
            [&v] { return v.Pty.WaitExit(0).has_value(); }};
  });
}

// The caller hangs up, the board signals or the sysop breaks at each kind
// of wait and write; the door ends at once as it should, the sysop's
// terminal sane.
enum class Act { HangUp, Sighup, Sigterm, Sigint, CtrlC };

struct HangUpCase {
  const char* Name;
  std::string Title;    // a title screen of its own, or the art's
  std::string WaitFor;  // what the caller sees before anything happens
  std::string Keys;     // what it types then, before it waits again
  std::string Then;     // what it sees after the keys
  bool StopReading;     // the caller stops reading before the act
  Act What;
  std::vector<int> Codes;  // the exit codes allowed; empty: dies of SIGTERM
};

void PrintTo(const HangUpCase& c, std::ostream* os) { *os << c.Name; }

class HangUp : public ::testing::TestWithParam<HangUpCase> {};

TEST_P(HangUp, EndsTheDoorAtOnceAsItShould) {
  const HangUpCase& c = GetParam();
  CallerLine caller;
  ASSERT_TRUE(caller.Ready());
  DoorDir dir(c.Title);
  PtySession pty(ASHTREK_BINARY, dir.Door(caller));
  auto sees = [&](const std::string& text) {
    return caller.WaitFor(
        [&] {
          pty.Pump(0);
          return caller.Received().find(text) != std::string::npos;
        },
        30000);
  };
  ASSERT_TRUE(sees(c.WaitFor)) << caller.ScreenText();
  if (!c.Keys.empty()) {
    caller.Send(c.Keys);
    ASSERT_TRUE(sees(c.Then)) << caller.ScreenText();
  }
  if (c.StopReading) {
    // The door fills the line and blocks on it: its processor time stops.
    double last = -1;
    int still = 0;
    for (int i = 0; i < 100 && still < 2; ++i) {
      pty.Pump(100);
      const double now = CpuSeconds(pty.Pid());
      still = now == last ? still + 1 : 0;
      last = now;
    }
    ASSERT_EQ(still, 2) << "the door never blocked on the full line";
  }
  switch (c.What) {
    case Act::HangUp: caller.HangUp(); break;
    case Act::Sighup: pty.Kill(SIGHUP); break;
    case Act::Sigterm: pty.Kill(SIGTERM); break;
    case Act::Sigint: pty.Kill(SIGINT); break;
    case Act::CtrlC: pty.Send("\x03"); break;
  }
  auto status = pty.WaitExit(5000);
  ASSERT_TRUE(status) << "the door did not end";
  if (c.Codes.empty()) {
    ExpectEndedBySignal(status, SIGTERM);
  } else {
    ASSERT_TRUE(status->Exited) << "signal " << status->Signal;
    EXPECT_NE(std::find(c.Codes.begin(), c.Codes.end(), status->Code), c.Codes.end()) << status->Code;
  }
  ExpectShellTerminal(pty);
}

// A screen file of two megabytes that the caller stops reading half-way.
std::string LongTitle() {
  std::string s;
  while (s.size() < 2 * 1024 * 1024) s += std::string(78, '#') + "\r\n";
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    BadInput, HangUp,
    ::testing::Values(
        // The caption's pause: noticed at the next write, before it shows.
        HangUpCase{"InACaptionPause", "", "The Ashtrek", "", "", false, Act::HangUp, {7}},
        HangUpCase{"WaitingForAKey", "", "Choice:", "", "", false, Act::HangUp, {2}},
        HangUpCase{"WaitingForALine", "", "Choice:", "4", kFarewell, false, Act::HangUp, {2}},
        HangUpCase{"SighupWaitingForAKey", "", "Choice:", "", "", false, Act::Sighup, {2}},
        // Blocked in a send: the byte is dropped, the next write ends with
        // 7; ended inside the wait for room to send it is 2.
        HangUpCase{"MidScreenFileWithTheLineFull",
                   LongTitle(),
                   std::string(78, '#'),
                   "",
                   "",
                   true,
                   Act::HangUp,
                   {2, 7}},
        HangUpCase{
            "SigtermWithTheLineFull", LongTitle(), std::string(78, '#'), "", "", true, Act::Sigterm, {}},
        HangUpCase{
            "SigintWithTheLineFull", LongTitle(), std::string(78, '#'), "", "", true, Act::Sigint, {255}},
        HangUpCase{"CtrlCWaitingForAKey", "", "Choice:", "", "", false, Act::CtrlC, {255}},
        // Ctrl-C typed at the sysop's keyboard while a send waits on a
        // caller who reads nothing (a stalled connection).
        HangUpCase{
            "CtrlCWithTheLineFull", LongTitle(), std::string(78, '#'), "", "", true, Act::CtrlC, {255}}),
    CaseName{});

// A caller who stops reading (a stalled connection) on a terminal, on the
// standard streams (a terminal or a socket, as handed over: blocking), on
// a socket and on a telnet socket, none of them ever read, while the door
// sends a title screen of megabytes, with the inactivity limit at one
// minute, the shortest there is.
class StalledCallers {
 public:
  explicit StalledCallers(const std::string& binary) : dir_(LongTitle()) {
    if (!terminal_.Ready() || !standardStreams_.Ready()) return;
    for (auto& pair : sockets_)
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
    const struct {
      const char* name;
      std::string setting;
      int doorEnd;  // a socket to become the door's descriptor 5, or -1
      int streams;  // what the door's standard streams are, or -1
    } lines[] = {
        {"terminal", terminal_.DevicePath(), -1, -1},
        {"standard streams", "stdio", -1, standardStreams_.DeviceFd()},
        {"standard streams on a socket", "stdio", -1, sockets_[2][0]},
        {"socket", "fd:" + std::to_string(kDoorFd), sockets_[0][0], -1},
        {"telnet socket", "telnet:fd:" + std::to_string(kDoorFd), sockets_[1][0], -1},
    };
    Start = std::chrono::steady_clock::now();
    for (const auto& line : lines) {
      DoorProcessOptions o;
      o.Args = {"0", "1"};
      o.WorkDir = dir_.Path();
      o.Env = {{"ASHTREK_COM1", line.setting}, {"ASHTREK_IDLE_MINUTES", "1"}};
      if (line.doorEnd >= 0)
        o.InChild = [fd = line.doorEnd] { dup2(fcntl(fd, F_DUPFD_CLOEXEC, 10), kDoorFd); };
      o.Stdin = o.Stdout = line.streams;
      Names.push_back(line.name);
      Doors.push_back(std::make_unique<DoorProcess>(binary, o));
    }
    for (const auto& pair : sockets_) close(pair[0]);
  }
  ~StalledCallers() {
    for (const auto& pair : sockets_) close(pair[1]);
  }
  StalledCallers(const StalledCallers&) = delete;
  StalledCallers& operator=(const StalledCallers&) = delete;

  bool Started() const {
    return Doors.size() == std::size(sockets_) + 2 &&
           std::all_of(Doors.begin(), Doors.end(), [](const auto& d) { return d->Started(); });
  }

  std::chrono::steady_clock::time_point Start;
  std::vector<std::string> Names;
  std::vector<std::unique_ptr<DoorProcess>> Doors;

 private:
  static constexpr int kDoorFd = 5;
  DoorDir dir_;
  CallerLine terminal_, standardStreams_;
  int sockets_[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
};

// Each door ends by itself with exit code 2 once its line has taken nothing
// for the inactivity limit, its end adding no wait; in the fast-clock door
// the minute lasts a twentieth of one.
TEST(BadInput, ACallerWhoStopsReadingIsLetGoAtTheInactivityLimit) {
  const auto limit = std::chrono::milliseconds(60000 / kDoorTimeFactor);
  StalledCallers callers(ASHTREK_BINARY);
  ASSERT_TRUE(callers.Started());
  for (std::size_t i = 0; i < callers.Doors.size(); ++i) {
    SCOPED_TRACE(callers.Names[i]);
    const auto left = callers.Start + limit + std::chrono::seconds(6) - std::chrono::steady_clock::now();
    const auto status = callers.Doors[i]->WaitExit(
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()));
    ExpectExitCode(status, 2);
    EXPECT_GE(std::chrono::steady_clock::now() - callers.Start, limit) << "ended before the limit";
  }
}

// The door as installed: five seconds into the minute every door is asleep
// on its full line, using next to no processor time for the next five (1 %
// at most), and none has let its caller go: the minute is a real one.
//
// Those ten seconds are real ones too. So that the program need not sit
// through them, the doors start with the program (when this test is to run
// at all) and a thread of their own watches them while the other tests
// run; the test then takes what the watch saw, waiting for its end if need
// be.
class RealMinuteWatch : public ::testing::Environment {
 public:
  struct Seen {
    std::string Name;
    double CpuSeconds;  // from five seconds in to ten
    bool Ended;         // by ten seconds in
  };

  void SetUp() override {
    seen_.clear();
    if (!ToRun("BadInput", "ACallerWhoStopsReadingIsHeldAsleepForARealMinute")) return;
    callers_ = std::make_unique<StalledCallers>(ASHTREK_REAL_BINARY);
    if (!callers_->Started()) return;
    watch_ = std::jthread([&callers = *callers_, &seen = seen_] {
      std::this_thread::sleep_until(callers.Start + std::chrono::seconds(5));
      std::vector<double> cpu;
      for (const auto& door : callers.Doors) cpu.push_back(CpuSeconds(door->Pid()));
      std::this_thread::sleep_until(callers.Start + std::chrono::seconds(10));
      for (std::size_t i = 0; i < callers.Doors.size(); ++i)
        seen.push_back({callers.Names[i], CpuSeconds(callers.Doors[i]->Pid()) - cpu[i],
                        callers.Doors[i]->WaitExit(0).has_value()});
    });
  }
  void TearDown() override {
    watch_ = {};
    callers_.reset();
  }

  // What the watch saw, once it is over: nothing if the doors did not start.
  const std::vector<Seen>& Watched() {
    if (watch_.joinable()) watch_.join();
    return seen_;
  }

 private:
  static bool ToRun(const std::string& suite, const std::string& name) {
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
      const ::testing::TestSuite& tests = *unit.GetTestSuite(i);
      for (int j = 0; suite == tests.name() && j < tests.total_test_count(); ++j)
        if (name == tests.GetTestInfo(j)->name()) return tests.GetTestInfo(j)->should_run();
    }
    return false;
  }

  std::unique_ptr<StalledCallers> callers_;
  std::vector<Seen> seen_;
  std::jthread watch_;
};

RealMinuteWatch* const kRealMinute =
    static_cast<RealMinuteWatch*>(::testing::AddGlobalTestEnvironment(new RealMinuteWatch));

TEST(BadInput, ACallerWhoStopsReadingIsHeldAsleepForARealMinute) {
  const std::vector<RealMinuteWatch::Seen>& seen = kRealMinute->Watched();
  ASSERT_FALSE(seen.empty()) << "the doors did not start";
  for (const RealMinuteWatch::Seen& door : seen) {
    SCOPED_TRACE(door.Name);
    EXPECT_LT(door.CpuSeconds, 0.05) << "the wait spins";
    EXPECT_FALSE(door.Ended) << "let go before the limit";
  }
}

// ---- no terminal ------------------------------------------------------------

// The door on the terminal it was started from, but with its standard
// output (or input) redirected to this file first.
PtySession Redirected(const DoorDir& dir, int stream, const std::string& file) {
  const std::string binary = ASHTREK_BINARY;
  return PtySession(
      [=] {
        int fd = open(file.c_str(), stream == STDIN_FILENO ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, stream) < 0) return 90;
        char* argv[] = {const_cast<char*>(binary.c_str()), const_cast<char*>("/L"), nullptr};
        execv(binary.c_str(), argv);
        return 91;
      },
      dir.Options());
}

// A local session whose standard input is no terminal has no keyboard and
// can never be answered: it waits at the menu without using the processor
// until the board ends it.
TEST(NoTerminal, ALocalSessionWithoutAKeyboardWaitsAsleepUntilEnded) {
  DoorDir dir;
  PtySession pty = Redirected(dir, STDIN_FILENO, "/dev/null");
  ASSERT_TRUE(pty.WaitForText("Choice:", 10000)) << pty.ScreenText();
  const double before = CpuSeconds(pty.Pid());
  pty.Pump(1000);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_LT(CpuSeconds(pty.Pid()) - before, 0.1) << "the wait spins";
  pty.Kill(SIGTERM);
  ExpectEndedBySignal(pty.WaitExit(5000), SIGTERM);
  ExpectShellTerminal(pty);
}

// The keyboard on a terminal but the screen into a file: the sysop plays
// blind (the keys typed during the title caption wait for the menu), the
// file stays empty and the keyboard's terminal gets its modes back.
TEST(NoTerminal, ALocalSessionWithTheScreenInAFilePlaysHeadless) {
  DoorDir dir;
  const std::string screen = (dir.Path() / "screen.out").string();
  PtySession pty = Redirected(dir, STDOUT_FILENO, screen);
  ASSERT_TRUE(pty.WaitFor([&] { return !(pty.Modes().c_lflag & ICANON); }, 10000))
      << "the keyboard never went raw";
  pty.Send("4\r");
  ExpectExitCode(pty.WaitExit(15000), 0);
  EXPECT_EQ(fs::file_size(screen), 0u);
  const termios t = pty.Modes();
  EXPECT_TRUE(t.c_lflag & ECHO);
  EXPECT_TRUE(t.c_lflag & ICANON);
}

}  // namespace
}  // namespace ashtrek::test

#endif  // ASHTREK_HAVE_VTERM
