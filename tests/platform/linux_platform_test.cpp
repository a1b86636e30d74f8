// The Linux machine without a terminal: headless screen, silent keyboard,
// the clock's waits, the random draws, and how signals end (or do not end)
// the process.
#include "platform/linux_platform.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "door/files.h"
#include "link/fossil.h"
#include "machine/console.h"
#include "platform/signals.h"

namespace ashtrek::linux_platform {
namespace {

using Ms = std::chrono::milliseconds;

std::int64_t ElapsedMs(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - since).count();
}

// A headless platform installed as the machine for one test.
class Headless : public ::testing::Test {
 protected:
  Headless() {
    TheMachine() = Machine{};
    platform_.Install(TheMachine());
  }
  ~Headless() override { TheMachine() = Machine{}; }
  LinuxPlatform platform_{LocalTerminal{}};
};

TEST_F(Headless, ConsoleRunsInMemoryAndTheKeyboardIsSilent) {
  ConsoleClear();
  ConsoleWrite("HELLO\a\r\nthere");
  ConsoleSetForeground(14);
  ConsoleWrite("!");
  ClockDelay(1);
  const ConsoleScreen& s = TheMachine().Screen;
  EXPECT_EQ(s.At(1, 1).Char, 'H');
  EXPECT_EQ(s.At(6, 2).Char, '!');
  EXPECT_EQ(s.At(6, 2).Attr, 0x0E);
  EXPECT_TRUE(platform_.Headless());
  EXPECT_TRUE(platform_.KeyboardSilent());
  EXPECT_FALSE(platform_.FullScreen());
  EXPECT_FALSE(ConsoleKeyWaiting());
  EXPECT_EQ(platform_.WaitFd(), -1);
}

TEST_F(Headless, DrawsAreInRangeEvenAndRepeatableFromASeed) {
  EXPECT_EQ(Draw(1), 0);
  EXPECT_EQ(Draw(0), 0);
  EXPECT_EQ(Draw(-5), 0);
  int counts[6] = {};
  const int n = 60000;
  for (int i = 0; i < n; ++i) {
    int d = Draw(6);
    ASSERT_GE(d, 0);
    ASSERT_LT(d, 6);
    ++counts[d];
  }
  for (int c : counts) EXPECT_NEAR(c, n / 6, n / 60);  // within 10% of even
  for (int i = 0; i < 1000; ++i) {
    int d = Draw(32767);
    ASSERT_GE(d, 0);
    ASSERT_LT(d, 32767);
  }
  // One seed, one sequence; a draw of 1 still takes its turn.
  auto sequence = [this] {
    TheMachine().TheRandom->Seed(1996);
    std::vector<int> v;
    for (int i = 0; i < 8; ++i) v.push_back(Draw(i % 3 == 0 ? 1 : 1000));
    return v;
  };
  std::vector<int> first = sequence();
  EXPECT_EQ(sequence(), first);
  TheMachine().TheRandom->Seed(1996);
  Draw(1000);
  EXPECT_EQ(Draw(1000), first[1]) << "a draw of 1 made no draw";
}

TEST_F(Headless, ClockGivesLocalTimeAndDate) {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  ClockDay d = ClockDate();
  EXPECT_EQ(d.Year, local.tm_year + 1900);
  EXPECT_EQ(d.Month, local.tm_mon + 1);
  EXPECT_EQ(d.Day, local.tm_mday);
  EXPECT_EQ(d.DayOfWeek, local.tm_wday);
  ClockTimeOfDay t = ClockTime();
  EXPECT_EQ(t.Hour, local.tm_hour);
  EXPECT_GE(t.Hundredths, 0);
  EXPECT_LT(t.Hundredths, 100);
}

TEST_F(Headless, DelaysAndIdleTimeoutsSleepTheirTime) {
  auto start = std::chrono::steady_clock::now();
  ClockDelay(0);
  EXPECT_LT(ElapsedMs(start), 200);
  start = std::chrono::steady_clock::now();
  ClockDelay(120);
  EXPECT_GE(ElapsedMs(start), 120);
  EXPECT_LT(ElapsedMs(start), 1000);
  start = std::chrono::steady_clock::now();
  platform_.Idle(-1, -1, 100);
  EXPECT_GE(ElapsedMs(start), 100);
  EXPECT_LT(ElapsedMs(start), 1000);
}

TEST_F(Headless, IdleWakesForTheLineAndItsHangUp) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  platform_.Idle(-1, fds[0], -1);
  EXPECT_LT(ElapsedMs(start), 1000);
  char c;
  ASSERT_EQ(read(fds[0], &c, 1), 1);
  close(fds[1]);  // the far end hangs up
  start = std::chrono::steady_clock::now();
  platform_.Idle(-1, fds[0], -1);
  EXPECT_LT(ElapsedMs(start), 1000);
  close(fds[0]);
}

// With nothing at all to wait for, a wait still ends when a signal comes:
// here a size change sent by a helper process after 100 ms.
TEST_F(Headless, IdleWithNothingToWaitForWakesOnASignal) {
  pid_t parent = getpid();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    usleep(100 * 1000);
    kill(parent, SIGWINCH);
    _exit(0);
  }
  alarm(10);  // a wait that never wakes fails the run instead of hanging it
  auto start = std::chrono::steady_clock::now();
  platform_.Idle(-1, -1, -1);
  alarm(0);
  EXPECT_GE(ElapsedMs(start), 50);
  EXPECT_TRUE(WindowSizeChanged());
  ClearWindowSizeChanged();
  waitpid(child, nullptr, 0);
}

TEST_F(Headless, InterruptIsACtrlBreakThatEndsWith255) {
  EXPECT_FALSE(platform_.BreakPending());
  raise(SIGINT);
  EXPECT_TRUE(platform_.BreakPending());
  EXPECT_TRUE(platform_.KeyWaiting());
  EXPECT_EQ(platform_.ReadKey(), 0);  // at once: the break is acted on next
  auto start = std::chrono::steady_clock::now();
  ClockDelay(2000);  // a pending break cuts a pause short
  EXPECT_LT(ElapsedMs(start), 1000);
  EXPECT_EXIT(ConsoleWrite("x"), ::testing::ExitedWithCode(255), "");
  ClearInterrupt();
}

// Nobody sees the screen: the report goes to the standard error (here the
// death test's pipe) as one plain line, its control bytes masked.
TEST_F(Headless, AnEndReportGoesToTheStandardErrorAsOnePlainLine) {
  EXPECT_EXIT(FatalFileError(kAccessDenied, "open ti\ntle\x1b.ans"), ::testing::ExitedWithCode(5),
              "^ashtrek: Runtime error 005 at open ti\\?tle\\?\\.ans\\.\n$");
}

TEST_F(Headless, TerminateEndsByThatSignal) {
  EXPECT_EXIT(
      {
        raise(SIGTERM);
        ConsoleWrite("x");
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

// Answers activation with the driver's signature, telling the platform as
// the line driver does, or does not answer at all.
class FakeLine : public FossilDriver {
 public:
  FakeLine(bool answers, LinuxPlatform& platform) : answers_(answers), platform_(platform) {}
  void Interrupt(FossilRegisters& regs) override {
    if (!answers_ || regs.AH() != 0x04) return;
    regs.AX = kFossilSignature;
    platform_.LineActivated();
  }

 private:
  bool answers_;
  LinuxPlatform& platform_;
};

TEST_F(Headless, HangupEndsALocalSessionButIsTheCarrierOnceALineIsActive) {
  EXPECT_EXIT(
      {
        platform_.UseLineDriver(std::make_unique<FakeLine>(false, platform_));
        FossilSetLine(1, 19200, 8, 'N', 1);
        raise(SIGHUP);
        platform_.Idle(-1, -1, 0);
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGHUP), "");
  EXPECT_EXIT(
      {
        platform_.UseLineDriver(std::make_unique<FakeLine>(true, platform_));
        FossilInit(1);
        raise(SIGHUP);
        platform_.Idle(-1, -1, 0);
        ClockDelay(10);
        std::exit(HangupReceived() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ashtrek::linux_platform
