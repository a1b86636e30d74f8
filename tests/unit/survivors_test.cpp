#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/game.h"
#include "base/session_state.h"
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
                 kHeading + "John Smith" + std::string(20, ' ') +
                     "on Tuesday, 3/5/1996 after 12 days.\r\n"},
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
        HallCase{"ControlBytesAreMasked", std::nullopt, "\x01" "Ann\x1b[5m\x7f\x80\xF9\x1f", 2,
                 kHeading + "?Ann?[5m?\x80\xF9?" + std::string(18, ' ') +
                     "on Tuesday, 3/5/1996 after 2 days.\r\n"}),
    [](const auto& tested) { return std::string(tested.param.Name); });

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

TEST(HallFileFailure, AFullDiskStopsTheProgramWith101) {
  ScratchDir dir;
  ScriptedPlatform p;
  std::filesystem::create_symlink("/dev/full", "survive.txt");
  EXPECT_EQ(Survive(p, "Bo", 3), 101);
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

TEST(HallFileFailure, AShortWriteLeavesWhatWasWritten) {
  ScratchDir dir;
  ScratchDir::Write("survive.txt", kHeading);
  // The file may grow by ten bytes only, as on a disk about to fill up.
  const int code = InChild([] {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{kHeading.size() + 10, kHeading.size() + 10};
    setrlimit(RLIMIT_FSIZE, &limit);
    ScriptedPlatform p;
    return Survive(p, "John Smith", 12).value_or(0);
  });
  EXPECT_EQ(code, 101);
  EXPECT_EQ(ScratchDir::Read("survive.txt"), kHeading + "John Smith");
}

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
      ScriptedPlatform p;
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
