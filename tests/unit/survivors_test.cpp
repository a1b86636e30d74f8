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
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/session_state.h"
#include "game/game.h"
#include "support/bind_mount.h"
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
// Listed by what it is, not as the bytes of the record.
void PrintTo(const HallCase& c, std::ostream* os) { *os << c.Name; }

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
    // Nothing beside it but the lock file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), c.before ? 2 : 1);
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

// A door running as root never appends to a Hall of more than one name:
// where fs.protected_hardlinks is off, anyone could have linked there any
// file of the file system. Run as another user, the door appends as usual.
TEST(HallFileFailure, ARootDoorLeavesAHallOfSeveralNamesAsItWas) {
  if (geteuid() != 0) GTEST_SKIP() << "the rule is for a door running as root";
  const passwd* nobody = getpwnam("nobody");
  ScratchDir dir;
  ASSERT_EQ(chmod(".", 0777), 0);
  ScratchDir::Write("passwords", kHeading + kAnn, 0666);
  ASSERT_EQ(link("passwords", "survive.txt"), 0);
  ScriptedPlatform p;
  EXPECT_EQ(Survive(p, "Bo", 3), 5);
  EXPECT_EQ(p.RowText(1).substr(0, 40), "Runtime error 005 at append survive.txt.");
  EXPECT_EQ(ScratchDir::Read("passwords"), kHeading + kAnn);
  if (!nobody) return;
  const int code = InChild([nobody] {
    if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) return 98;
    ScriptedPlatform other;
    return Survive(other, "Bo", 3).value_or(0);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ScratchDir::Read("passwords"), kHeading + kAnn + Line("Bo", 3));
}

// ---- nodes: many doors, on one host or on several sharing the directory

namespace fs = std::filesystem;

// The directory's file system keeps files without a name (O_TMPFILE): then
// a first win that is killed leaves nothing behind.
bool HasUnnamedFiles(const fs::path& dir) {
  const int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// A hidden file a first win builds the Hall in where there are no unnamed
// files: ".survive.txt-" and six letters or digits.
bool IsAside(const std::string& name) {
  const std::string head = ".survive.txt-";
  return name.size() == head.size() + 6 && name.compare(0, head.size(), head) == 0;
}

// What a directory of the Hall holds beside the Hall and its lock file:
// the hidden files of first wins, and anything else.
struct Beside {
  std::vector<fs::path> Asides;
  std::vector<std::string> Other;
};
Beside Look(const fs::path& dir) {
  Beside b;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename();
    if (name == "survive.txt" || name == "survive.lck") continue;
    if (IsAside(name))
      b.Asides.push_back(e.path());
    else
      b.Other.push_back(name);
  }
  return b;
}

// A win in that directory, in a child process; its exit code.
int WinIn(const fs::path& dir, const std::string& name, int days) {
  return InChild([&] {
    if (chdir(dir.c_str()) != 0) return 97;
    ScriptedPlatform p;
    return Survive(p, name, days).value_or(0);
  });
}

// Sets a file's times back by that many seconds.
void Age(const fs::path& file, int seconds) {
  const timespec then[2] = {{time(nullptr) - seconds, 0}, {time(nullptr) - seconds, 0}};
  utimensat(AT_FDCWD, file.c_str(), then, AT_SYMLINK_NOFOLLOW);
}

// kill -9 at any moment of a win, in directories under base: each Hall is
// as it was or has the one new whole line (and its heading when the win
// made it). A child wins again and again, each time in a fresh directory
// where the first win makes the Hall and the second adds to it, and is
// killed at a random moment; many times over, every step of a win is hit.
// Beside the Hall there is its lock file, and only where the file system
// has no unnamed files a first win's hidden file; the next win there,
// once such a file is older than a minute, removes it.
void KillWinsAtRandom(const fs::path& base, int runs) {
  std::srand(static_cast<unsigned>(getpid()));
  const std::string one = kHeading + Line("Bo", 1);
  const std::string two = one + Line("Bo", 2);
  const bool unnamed = HasUnnamedFiles(base);
  // How long the two wins of a directory take on this file system: the
  // kills fall anywhere in the first few of them.
  const fs::path trial = base / "trial";
  fs::create_directory(trial);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(WinIn(trial, "Bo", 1), 0);
  ASSERT_EQ(WinIn(trial, "Bo", 2), 0);
  const auto pairUs =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  const int killWithinUs = static_cast<int>(std::max<std::int64_t>(5000, 3 * pairUs.count()));
  fs::remove_all(trial);
  int cut = 0;
  std::vector<fs::path> littered;
  for (int run = 0; run < runs; ++run) {
    const fs::path here = base / ("run" + std::to_string(run));
    fs::create_directory(here);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ScriptedPlatform p;
      for (int win = 0;; ++win) {
        const std::string dir = here / std::to_string(win);
        if (mkdir(dir.c_str(), 0755) != 0 || chdir(dir.c_str()) != 0) _exit(3);
        if (Survive(p, "Bo", 1) || Survive(p, "Bo", 2)) _exit(4);
      }
    }
    usleep(static_cast<useconds_t>(200 + std::rand() % killWithinUs));
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;
    for (const auto& win : fs::directory_iterator(here)) {
      const Beside b = Look(win.path());
      ASSERT_TRUE(b.Other.empty()) << win.path() << ": " << b.Other.front() << " was left beside the Hall";
      ASSERT_LE(b.Asides.size(), unnamed ? 0u : 1u) << win.path() << ": a first win's file was left";
      if (!b.Asides.empty()) littered.push_back(win.path());
      if (!ScratchDir::Exists(win.path() / "survive.txt")) continue;
      const std::string hall = ScratchDir::Read(win.path() / "survive.txt");
      ASSERT_TRUE(hall == one || hall == two) << win.path() << ": " << ::testing::PrintToString(hall);
      cut += hall == one;
    }
  }
  // Most kills land in the quick steps; at least some must have cut a win
  // between its first and second line.
  std::cout << "kills between the two wins of a directory: " << cut
            << "; first wins' files left: " << littered.size() << "\n";
  for (const fs::path& dir : littered) {
    const std::string before =
        ScratchDir::Exists(dir / "survive.txt") ? ScratchDir::Read(dir / "survive.txt") : "";
    for (const fs::path& aside : Look(dir).Asides) Age(aside, 61);
    ASSERT_EQ(WinIn(dir, "Cy", 3), 0) << dir;
    EXPECT_TRUE(Look(dir).Asides.empty()) << dir;
    EXPECT_EQ(ScratchDir::Read(dir / "survive.txt"), (before.empty() ? kHeading : before) + Line("Cy", 3));
  }
}

TEST(HallFileNodes, AKillAtAnyMomentLeavesTheHallWholeOrAsItWas) {
  ScratchDir dir;
  KillWinsAtRandom(dir.Path(), 300);
}

// The scripted machine with pauses that take their real time: nodes that
// wait for the lock must give the holder time to finish.
struct SleepingPlatform : ScriptedPlatform {
  void Delay(std::uint32_t milliseconds) override {
    ScriptedPlatform::Delay(milliseconds);
    usleep(milliseconds * 1000);
  }
};

// Nodes that win at the same moment, node n in nodeDirs[n] (one directory,
// or mounts of it): each adds its line once, under one heading, also when
// the first `killed` of them are killed (kill -9) at random moments of
// their wins; a killed node's line is there once or not at all.
void SimultaneousWins(const std::vector<fs::path>& nodeDirs, int killed) {
  const int nodes = static_cast<int>(nodeDirs.size());
  auto name = [](int n) { return "Node " + std::to_string(n) + " caller"; };
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> children;
  for (int n = 0; n < nodes; ++n) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(gate[1]);
      char c;
      (void)!read(gate[0], &c, 1);  // all start together when the gate closes
      if (chdir(nodeDirs[static_cast<std::size_t>(n)].c_str()) != 0) _exit(97);
      SleepingPlatform p;
      _exit(Survive(p, name(n), n + 1).value_or(0));
    }
    children.push_back(pid);
  }
  close(gate[0]);
  close(gate[1]);
  std::srand(static_cast<unsigned>(getpid()));
  for (int n = 0; n < killed; ++n) {
    usleep(static_cast<useconds_t>(std::rand() % 3000));
    kill(children[static_cast<std::size_t>(n)], SIGKILL);
  }
  for (int n = 0; n < nodes; ++n) {
    int status = 0;
    ASSERT_EQ(waitpid(children[static_cast<std::size_t>(n)], &status, 0),
              children[static_cast<std::size_t>(n)]);
    if (n >= killed) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "node " << n << ": " << status;
    }
  }

  const std::string hall = ScratchDir::Read(nodeDirs[0] / "survive.txt");
  ASSERT_EQ(hall.substr(0, kHeading.size()), kHeading);
  std::multiset<std::string> lines;
  std::istringstream in(hall.substr(kHeading.size()));
  for (std::string l; std::getline(in, l, '\n');) lines.insert(l + "\n");
  for (int n = 0; n < nodes; ++n) {
    const std::size_t count = lines.erase(Line(name(n), n + 1));
    if (n < killed) {
      EXPECT_LE(count, 1u) << name(n);
    } else {
      EXPECT_EQ(count, 1u) << name(n);
    }
  }
  EXPECT_TRUE(lines.empty()) << "lines of no node, or broken: " << ::testing::PrintToString(lines);
}

TEST(HallFileNodes, SimultaneousWinsEachAddTheirLineOnce) {
  for (int killed : {0, 4}) {
    ScratchDir dir;
    SimultaneousWins(std::vector<fs::path>(16, dir.Path()), killed);
  }
}

// What a win leaves of the hidden files a killed first win built the Hall
// in: those older than a minute go, a newer one (another door's, in the
// middle of its first win on a host that ignores the lock) stays, and so
// does everything else.
TEST(HallFileNodes, AWinRemovesTheFilesKilledFirstWinsLeft) {
  ScratchDir dir;
  ScratchDir::Write("survive.txt", kHeading + kAnn);
  const std::vector<std::string> old = {".survive.txt-Ab3xY9", ".SURVIVE.TXT-000000"};
  const std::vector<std::string> kept = {".survive.txt-fresh1", ".survive.txt-toolong",
                                         ".survive.txt-ab",     "survive.txt-AbCdEf",
                                         ".other.txt-AbCdEf",   ".survive.txt-Ab.dEf"};
  for (const auto& n : old) ScratchDir::Write(n, "half a Hall");
  for (const auto& n : kept) ScratchDir::Write(n, "kept");
  ASSERT_EQ(mkdir(".survive.txt-folder", 0755), 0);
  ASSERT_EQ(symlink("survive.txt", ".survive.txt-linked"), 0);
  for (const auto& n : old) Age(n, 61);
  for (const auto& n : kept) {
    if (n != ".survive.txt-fresh1") Age(n, 3600);
  }
  Age(".survive.txt-folder", 3600);
  Age(".survive.txt-linked", 3600);
  ScriptedPlatform p;
  EXPECT_EQ(Survive(p, "Bo", 3), std::nullopt);
  EXPECT_EQ(ScratchDir::Read("survive.txt"), kHeading + kAnn + Line("Bo", 3));
  for (const auto& n : old) EXPECT_FALSE(ScratchDir::Exists(n)) << n;
  for (const auto& n : kept) EXPECT_TRUE(ScratchDir::Exists(n)) << n;
  EXPECT_TRUE(ScratchDir::Exists(".survive.txt-folder"));
  EXPECT_TRUE(ScratchDir::Exists(".survive.txt-linked"));
}

// ---- nodes on several hosts: FUSE mounts of one directory stand in for
// NFS mounts of it, one door on each mount as on each host, beside doors
// on the directory itself.

class TwoMounts : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(shared_);
    a_ = std::make_unique<test::BindMount>(shared_, dir_.Path() / "host-a");
    b_ = std::make_unique<test::BindMount>(shared_, dir_.Path() / "host-b");
    if (!a_->Mounted() || !b_->Mounted()) GTEST_SKIP() << "no second mount to be had: " << a_->Why();
  }
  void TearDown() override {
    b_.reset();
    a_.reset();
  }
  ScratchDir dir_;
  fs::path shared_ = dir_.Path() / "shared";
  std::unique_ptr<test::BindMount> a_, b_;
};

// Two hosts' doors and the local ones win at once, with kills: the lock
// holds across the mounts, and each append lands at the end the Hall has
// under the lock, whichever mount wrote last.
TEST_F(TwoMounts, SimultaneousWinsEachAddTheirLineOnce) {
  for (int killed : {0, 3}) {
    std::vector<fs::path> nodes = {a_->Path(), b_->Path()};
    // The killed nodes are the first ones: the two hosts' among them.
    for (int n = 0; n < 10; ++n) nodes.push_back(shared_);
    for (const auto& e : fs::directory_iterator(shared_)) fs::remove(e.path());
    SimultaneousWins(nodes, killed);
  }
}

// One host's door after another's, again and again, each through its own
// mount: no line is lost or overwritten.
TEST_F(TwoMounts, AlternateWinsAppendAtTheHallsEnd) {
  std::string expected = kHeading;
  for (int n = 0; n < 20; ++n) {
    ASSERT_EQ(WinIn(n % 2 ? b_->Path() : a_->Path(), "Host " + std::to_string(n % 2), n), 0);
    expected += Line("Host " + std::to_string(n % 2), n);
  }
  EXPECT_EQ(ScratchDir::Read(shared_ / "survive.txt"), expected);
}

TEST_F(TwoMounts, AKillAtAnyMomentLeavesTheHallWholeAndNoLitterPastTheNextWin) {
  EXPECT_FALSE(HasUnnamedFiles(a_->Path())) << "the mount should stand for NFS, which has no unnamed files";
  KillWinsAtRandom(a_->Path(), 60);
}

}  // namespace
}  // namespace ashtrek
