#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/session_state.h"
#include "game/game.h"
#include "support/case_name.h"
#include "support/scratch_dir.h"
#include "support/scripted_platform.h"

namespace ashtrek {
namespace {

using test::ScratchDir;
using test::ScriptedPlatform;

const std::string kHeading =
    "\x1b[1;31m\r\n"
    "                          \xF9\xF9\xF9 Hall of Survivors \xF9\xF9\xF9\r\n"
    "\x1b[0;37m\r\n";

std::string Line(const std::string& name, int days, const std::string& date = "Tuesday, 3/5/1996") {
  std::string fill = name.size() < 30 ? std::string(30 - name.size(), ' ') : "";
  return name + fill + "on " + date + " after " + std::to_string(days) + " days.\r\n";
}

std::optional<int> Survive(ScriptedPlatform& p, const std::string& name, int days) {
  Session.LocalMode = true;
  Session.UserName = name;
  DayCount = static_cast<std::int16_t>(days);
  return p.Run([] { AddSurvivor(); });
}

struct HallCase {
  const char* Name;
  std::optional<std::string> Before;  // none: no file yet
  std::string UserName;
  int Days;
  std::string After;
};

class HallFile : public ::testing::TestWithParam<HallCase> {};

TEST_P(HallFile, AddsOneLine) {
  const HallCase& c = GetParam();
  ScratchDir dir;
  ScriptedPlatform p;
  if (c.Before) ScratchDir::Write("survive.txt", *c.Before);
  EXPECT_EQ(Survive(p, c.UserName, c.Days), std::nullopt);
  EXPECT_EQ(ScratchDir::Read("survive.txt"), c.After);
}

const std::string kAnn = Line("Ann", 9);

INSTANTIATE_TEST_SUITE_P(
    Cases, HallFile,
    ::testing::Values(
        HallCase{"FirstWinWritesTheHeading", std::nullopt, "John Smith", 12,
                 kHeading + "John Smith" + std::string(20, ' ') + "on Tuesday, 3/5/1996 after 12 days.\r\n"},
        HallCase{"LaterWinAddsALine", kHeading + kAnn, "Bo", 3, kHeading + kAnn + Line("Bo", 3)},
        HallCase{"TheEditorsMarkIsCut", kHeading + kAnn + "\x1a\x1a\r\nnotes", "Bo", 3,
                 kHeading + kAnn + Line("Bo", 3)},
        HallCase{"AnEmptyFileGetsNoHeading", "", "Bo", 3, Line("Bo", 3)},
        HallCase{"TwentyNineGetsOneSpace", std::nullopt, std::string(29, 'n'), 1,
                 kHeading + std::string(29, 'n') + " on Tuesday, 3/5/1996 after 1 days.\r\n"},
        HallCase{"ThirtyGetsNoFill", std::nullopt, std::string(30, 'n'), 1,
                 kHeading + std::string(30, 'n') + "on Tuesday, 3/5/1996 after 1 days.\r\n"},
        HallCase{"LongNameIsWrittenWhole", std::nullopt, std::string(255, 'n'), 1,
                 kHeading + std::string(255, 'n') + "on Tuesday, 3/5/1996 after 1 days.\r\n"},
        HallCase{"EmptyName", std::nullopt, "", 0, kHeading + Line("", 0)},
        HallCase{"NegativeDays", std::nullopt, "Bo", -3, kHeading + Line("Bo", -3)},
        // Control bytes from the drop file become "?"; the fill counts them.
        HallCase{"ControlBytesAreMasked", std::nullopt,
                 "\x01"
                 "Ann\x1b[5m\x7f\x80\xF9\x1f",
                 2,
                 kHeading + "?Ann?[5m?\x80\xF9?" + std::string(18, ' ') +
                     "on Tuesday, 3/5/1996 after 2 days.\r\n"}),
    test::CaseName{});

TEST(HallFileDate, IsTheDayOfTheWin) {
  ScratchDir dir;
  ScriptedPlatform p;
  p.Date = {1999, 12, 31, 5};
  Survive(p, "Bo", 4);
  EXPECT_EQ(ScratchDir::Read("survive.txt"), kHeading + Line("Bo", 4, "Friday, 12/31/1999"));
}

TEST(HallFileFailure, AReadOnlyHallStopsTheProgramAndStaysAsItWas) {
  ScratchDir dir;
  ScriptedPlatform p;
  ScratchDir::Write("survive.txt", kHeading + kAnn, 0444);
  EXPECT_EQ(Survive(p, "Bo", 3), 5);
  EXPECT_EQ(ScratchDir::Read("survive.txt"), kHeading + kAnn);
  bool reported = false;
  for (int row = 1; row <= 25; ++row)
    reported |= p.RowText(row).find("Runtime error 005 at ") != std::string::npos;
  EXPECT_TRUE(reported);
}

// Runs body in a child process and returns its exit code.
template <typename Body>
int InChild(Body body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A disk that fills at a page boundary, as a file size limit (the door
// ignores SIGXFSZ, so the write comes short): the Hall keeps what it held,
// without a half line, and a first win leaves no file at all.
TEST(HallFileFailure, AFullDiskStopsWith101AndTheHallGainsNothing) {
  const std::string nearlyAPage = kHeading + kAnn + std::string(4090 - kHeading.size() - kAnn.size(), '.');
  const struct {
    std::optional<std::string> before;
    rlim_t limit;
  } cases[] = {
      {std::nullopt, 100},               // a first win needs 195 bytes
      {kHeading, kHeading.size() + 10},  // room for ten bytes of the line
      {nearlyAPage, 4096},               // the line would cross the page
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    if (c.before) ScratchDir::Write("survive.txt", *c.before);
    const int code = InChild([&c] {
      signal(SIGXFSZ, SIG_IGN);
      rlimit r{c.limit, c.limit};
      setrlimit(RLIMIT_FSIZE, &r);
      ScriptedPlatform p;
      auto stop = Survive(p, "John Smith", 12);
      return p.RowText(1).rfind("Runtime error 101 at write survive.txt.", 0) == 0 ? stop.value_or(0) : 99;
    });
    EXPECT_EQ(code, 101) << c.limit;
    EXPECT_EQ(ScratchDir::Exists("survive.txt"), c.before.has_value());
    if (c.before) {
      EXPECT_EQ(ScratchDir::Read("survive.txt"), *c.before);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), c.before ? 1 : 0);
  }
}

// A Hall that is there but is no regular file of the directory's own, or
// cannot be read, is never emptied, replaced or written through: the win
// stops with access denied and leaves everything as it was.
TEST(HallFileFailure, AHallThatIsNoPlainReadableFileStaysAsItWas) {
  struct Case {
    const char* name;
    std::function<bool()> make;  // false: cannot be made here
  } cases[] = {
      {"a link to a private file",
       [] {
         std::filesystem::create_directory("private");
         ScratchDir::Write("private/secret.txt", "Secret\r\n", 0600);
         std::filesystem::create_symlink("private/secret.txt", "survive.txt");
         return true;
       }},
      {"a link to /dev/null",
       [] {
         std::filesystem::create_symlink("/dev/null", "survive.txt");
         return true;
       }},
      {"a dangling link",
       [] {
         std::filesystem::create_symlink("gone.txt", "survive.txt");
         return true;
       }},
      {"a device node", [] { return mknod("survive.txt", S_IFCHR | 0666, makedev(1, 3)) == 0; }},
      {"a FIFO", [] { return mkfifo("survive.txt", 0666) == 0; }},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    if (!c.make()) {
      std::cout << "[ SKIPPED  ] " << c.name << ": cannot be made without privileges\n";
      continue;
    }
    struct stat before {};
    ASSERT_EQ(lstat("survive.txt", &before), 0);
    ScriptedPlatform p;
    EXPECT_EQ(Survive(p, "Bo", 3), 5) << c.name;
    EXPECT_EQ(p.RowText(1).substr(0, 21), "Runtime error 005 at ") << c.name;
    struct stat after {};
    ASSERT_EQ(lstat("survive.txt", &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode) << c.name;
    EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
    if (ScratchDir::Exists("private/secret.txt")) {
      EXPECT_EQ(ScratchDir::Read("private/secret.txt"), "Secret\r\n");
    }
    EXPECT_FALSE(ScratchDir::Exists("gone.txt"));
  }
}

// Run as a user who may write the Hall but not read it, the win does not
// take it for absent (which would make it anew and lose every winner).
TEST(HallFileFailure, AWriteOnlyHallIsNeverMadeAnew) {
  const passwd* nobody = getpwnam("nobody");
  if (!nobody || geteuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
  ScratchDir dir;
  ASSERT_EQ(chmod(".", 0777), 0);
  ScratchDir::Write("survive.txt", kHeading + kAnn, 0222);
  const int code = InChild([nobody] {
    if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) return 98;
    ScriptedPlatform p;
    auto stop = Survive(p, "Bo", 3);
    return p.RowText(1).rfind("Runtime error 005 at append survive.txt.", 0) == 0 ? stop.value_or(0) : 99;
  });
  EXPECT_EQ(code, 5);
  EXPECT_EQ(ScratchDir::Read("survive.txt"), kHeading + kAnn);
}

// kill -9 at any moment of a win: each Hall is as it was or has the one
// new whole line (and its heading when the win made it). A child wins
// again and again, each time in a fresh directory where the first win
// makes the Hall and the second adds to it, and is killed at a random
// moment; many times over, every step of a win is hit.
TEST(HallFileNodes, AKillAtAnyMomentLeavesTheHallWholeOrAsItWas) {
  ScratchDir dir;
  std::srand(static_cast<unsigned>(getpid()));
  const std::string one = kHeading + Line("Bo", 1);
  const std::string two = one + Line("Bo", 2);
  int cut = 0;
  for (int run = 0; run < 300; ++run) {
    const std::string base = dir.Path() / ("run" + std::to_string(run));
    std::filesystem::create_directory(base);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ScriptedPlatform p;
      for (int win = 0;; ++win) {
        const std::string here = base + "/" + std::to_string(win);
        if (mkdir(here.c_str(), 0755) != 0 || chdir(here.c_str()) != 0) _exit(3);
        if (Survive(p, "Bo", 1) || Survive(p, "Bo", 2)) _exit(4);
      }
    }
    usleep(static_cast<useconds_t>(200 + std::rand() % 5000));
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;
    for (const auto& win : std::filesystem::directory_iterator(base)) {
      std::vector<std::string> names;
      for (const auto& e : std::filesystem::directory_iterator(win.path()))
        names.push_back(e.path().filename());
      ASSERT_LE(names.size(), 1u) << win.path() << ": something was left beside the Hall";
      if (names.empty()) continue;
      ASSERT_EQ(names[0], "survive.txt");
      const std::string hall = ScratchDir::Read(win.path() / "survive.txt");
      ASSERT_TRUE(hall == one || hall == two) << win.path() << ": " << ::testing::PrintToString(hall);
      cut += hall == one;
    }
  }
  // Most kills land in the quick steps; at least some must have cut a win
  // between its first and second line.
  std::cout << "kills between the two wins of a directory: " << cut << "\n";
}

// The scripted machine with pauses that take their real time: nodes that
// wait for the lock must give the holder time to finish.
struct SleepingPlatform : ScriptedPlatform {
  void Delay(std::uint32_t milliseconds) override {
    ScriptedPlatform::Delay(milliseconds);
    usleep(milliseconds * 1000);
  }
};

TEST(HallFileNodes, SimultaneousWinsEachAddTheirLineOnce) {
  ScratchDir dir;
  constexpr int kNodes = 16;
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> children;
  for (int n = 1; n <= kNodes; ++n) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(gate[1]);
      char c;
      (void)!read(gate[0], &c, 1);  // all start together when the gate closes
      SleepingPlatform p;
      _exit(Survive(p, "Node " + std::to_string(n) + " caller", n).value_or(0));
    }
    children.push_back(pid);
  }
  close(gate[0]);
  close(gate[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }

  const std::string hall = ScratchDir::Read("survive.txt");
  ASSERT_EQ(hall.substr(0, kHeading.size()), kHeading);
  std::multiset<std::string> lines;
  std::istringstream in(hall.substr(kHeading.size()));
  for (std::string l; std::getline(in, l, '\n');) lines.insert(l + "\n");
  std::multiset<std::string> expected;
  for (int n = 1; n <= kNodes; ++n) expected.insert(Line("Node " + std::to_string(n) + " caller", n));
  EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace ashtrek
