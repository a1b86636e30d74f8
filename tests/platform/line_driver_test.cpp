// The Linux line driver on real pseudo-terminals and pipes, driven through
// the door's serial-link operations.
#include "platform/line_driver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "link/fossil.h"
#include "machine/machine.h"
#include "platform/signals.h"
#include "support/line_bytes.h"
#include "support/scratch_dir.h"

namespace ashtrek::linux_platform {
namespace {

using test::ActivatePort;
using test::ActivationAnswer;
using test::AllByteValues;
using test::ReadBytes;
using test::WriteAll;

// What the door does between polls: hand over the output, then sleep on the
// line's descriptor until it has something to say.
bool WaitLikeTheDoor(FossilDriver& driver, int timeoutMs) {
  driver.Flush();
  pollfd p{driver.WaitFd(), POLLIN, 0};
  return poll(&p, 1, timeoutMs) > 0;
}

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Starts body in a forked child with a watchdog; FinishChild gives its exit
// status, or 128 + the signal that ended it.
pid_t StartChild(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    alarm(10);
    _exit(body());
  }
  return pid;
}
int FinishChild(pid_t pid) {
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
int RunInChild(const std::function<int()>& body) { return FinishChild(StartChild(body)); }

class LineDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);
    char name[128];
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    slaveName_ = name;
    ashtrek::test::SetDoorSetting("ASHTREK_COM1", name);
    driver_ = MakeLineDriver([this] { ++standardStreamCalls_; });
    TheMachine().TheDriver = driver_.get();
  }
  void TearDown() override {
    TheMachine().TheDriver = nullptr;
    driver_.reset();
    for (const char* var : {"ASHTREK_COM0", "ASHTREK_COM1", "ASHTREK_COM2", "ASHTREK_COM3"})
      ashtrek::test::SetDoorSetting(var, nullptr);
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }

  // Puts the slave back into an ordinary cooked terminal at 4800 bits/s.
  void MakeSlaveCooked() {
    termios t{};
    ASSERT_EQ(tcgetattr(slave_, &t), 0);
    t.c_lflag |= ECHO | ICANON | ISIG | IEXTEN;
    t.c_iflag |= ICRNL | IXON;
    t.c_oflag |= OPOST | ONLCR;
    cfsetispeed(&t, B4800);
    cfsetospeed(&t, B4800);
    ASSERT_EQ(tcsetattr(slave_, TCSANOW, &t), 0);
  }

  void HangUp() {
    close(master_);
    master_ = -1;
  }

  int master_ = -1, slave_ = -1;
  std::string slaveName_;
  std::unique_ptr<FossilDriver> driver_;
  int standardStreamCalls_ = 0;
};

TEST_F(LineDriverTest, AnswersActivationOnlyForADeviceItCanOpen) {
  ashtrek::test::SetDoorSetting("ASHTREK_COM0", slaveName_.c_str());  // port 0 has no device, whatever is set
  ashtrek::test::SetDoorSetting("ASHTREK_COM2", "/");                 // cannot be opened for writing
  ashtrek::test::SetDoorSetting("ASHTREK_COM3", "/nonexistent");
  EXPECT_EQ(ActivationAnswer(0xFFFF), 0x0400);
  EXPECT_NE(ActivatePort(2), kFossilSignature);
  EXPECT_NE(ActivatePort(3), kFossilSignature);
  if (access("/dev/ttyS199", F_OK) != 0) {
    EXPECT_NE(ActivatePort(200), kFossilSignature);
  }
  EXPECT_FALSE(FossilCarrier(3)) << "a port that failed to activate has no carrier";

  EXPECT_EQ(ActivatePort(1), kFossilSignature);
  EXPECT_EQ(ActivatePort(1), kFossilSignature) << "activating again answers again";
  EXPECT_TRUE(FossilCarrier(1));
  EXPECT_TRUE(FossilCanSend(1));
  EXPECT_FALSE(FossilCharReady(1));
  EXPECT_EQ(standardStreamCalls_, 0);
  EXPECT_EQ(driver_->WaitTimeoutMs(), -1) << "a pseudo-terminal wakes its waits itself";
}

TEST_F(LineDriverTest, SetLinePutsTheTerminalIntoRawModeAtTheSpeed) {
  struct Case {
    std::int32_t speed;
    std::uint8_t dataBits;
    char parity;
    std::uint8_t stopBits;
    speed_t expected;
  };
  // 19200 shares its code with 100 and with every speed the table lacks:
  // those leave the line at the speed it has (here 4800).
  const Case cases[] = {
      {2400, 8, 'N', 1, B2400},   {9600, 8, 'N', 1, B9600}, {38400, 8, 'N', 1, B38400},
      {1200, 8, 'o', 2, B1200},   {300, 7, 'E', 1, B300},   {19200, 8, 'N', 1, B4800},
      {115200, 8, 'N', 1, B4800}, {0, 8, 'N', 1, B4800},
  };
  ASSERT_EQ(ActivatePort(1), kFossilSignature);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    MakeSlaveCooked();
    FossilSetLine(1, c.speed, c.dataBits, c.parity, c.stopBits);
    termios t{};
    ASSERT_EQ(tcgetattr(slave_, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), c.expected);
    EXPECT_EQ(cfgetispeed(&t), c.expected);
    EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.stopBits == 2);
    EXPECT_EQ(t.c_cc[VMIN], 1);
    EXPECT_EQ(t.c_cc[VTIME], 0);
  }
}

TEST_F(LineDriverTest, SetLineOnAPortNeverActivatedTouchesNothing) {
  MakeSlaveCooked();
  FossilSetLine(1, 2400, 8, 'N', 1);  // local mode: the line is set up without activation
  termios t{};
  ASSERT_EQ(tcgetattr(slave_, &t), 0);
  EXPECT_NE(t.c_lflag & ICANON, 0u);
  EXPECT_EQ(cfgetospeed(&t), B4800);
}

TEST_F(LineDriverTest, EveryByteValuePassesBothWaysUnchanged) {
  ASSERT_EQ(ActivatePort(1), kFossilSignature);
  MakeSlaveCooked();  // what the board left must not matter
  FossilSetLine(1, 19200, 8, 'N', 1);
  const std::string all = AllByteValues();

  for (char b : all) FossilSendChar(1, static_cast<std::uint8_t>(b));
  driver_->Flush();
  EXPECT_EQ(ReadBytes(master_, 256), all);

  ASSERT_TRUE(WriteAll(master_, all));
  ASSERT_TRUE(WaitLikeTheDoor(*driver_, 2000));
  ASSERT_TRUE(FossilCharReady(1)) << "a wake of the line's descriptor is seen at the next poll";
  std::string got;
  while (got.size() < all.size()) got.push_back(static_cast<char>(FossilReceiveChar(1)));
  EXPECT_EQ(got, all);
  EXPECT_TRUE(FossilCarrier(1));
  EXPECT_FALSE(FossilCharReady(1));
}

TEST_F(LineDriverTest, ReceiveWithWaitHandsOverPendingOutputFirst) {
  ASSERT_EQ(ActivatePort(1), kFossilSignature);
  FossilSetLine(1, 19200, 8, 'N', 1);
  FossilSendString(1, "Your choice? ");
  std::thread caller([this] {
    // Answers only once the prompt has arrived; else hangs up, ending the wait.
    if (ReadBytes(master_, 13) == "Your choice? ") {
      WriteAll(master_, "3");
    } else {
      HangUp();
    }
  });
  EXPECT_EQ(FossilReceiveChar(1), '3');
  caller.join();
}

TEST_F(LineDriverTest, TheCarrierHoldsUntilTheOtherSideHangsUp) {
  ASSERT_EQ(ActivatePort(1), kFossilSignature);
  FossilSetLine(1, 19200, 8, 'N', 1);
  FossilSendString(1, "held");
  EXPECT_TRUE(FossilCarrier(1));
  driver_->Flush();
  EXPECT_EQ(ReadBytes(master_, 4), "held");
  EXPECT_TRUE(FossilCarrier(1));

  HangUp();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Output asks for the carrier twice a byte; a few bytes on, the
  // status has noticed by itself, without a flush or a wait.
  int asked = 1;
  while (FossilCarrier(1) && asked < 100) ++asked;
  EXPECT_LT(asked, 100);
  EXPECT_TRUE(WaitLikeTheDoor(*driver_, 0)) << "the door's wait must wake at once";
  EXPECT_TRUE(FossilCanSend(1)) << "DoorWrite's wait for room must not hang";
  FossilSendString(1, "gone");
  driver_->Flush();
  EXPECT_EQ(FossilReceiveChar(1), 0);
  EXPECT_FALSE(FossilCarrier(1));
}

TEST_F(LineDriverTest, AHangUpEndsABlockedSendWithoutSpinning) {
  ASSERT_EQ(ActivatePort(1), kFossilSignature);
  FossilSetLine(1, 19200, 8, 'N', 1);
  // The caller reads nothing: the terminal's buffer fills and the sends block.
  std::thread caller([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    HangUp();
  });
  auto start = std::chrono::steady_clock::now();
  double cpuStart = ThreadCpuSeconds();
  for (int i = 0; i < 512 * 1024; ++i) FossilSendChar(1, 'x');
  driver_->Flush();
  double cpu = ThreadCpuSeconds() - cpuStart;
  auto wall = std::chrono::steady_clock::now() - start;
  caller.join();

  EXPECT_FALSE(FossilCarrier(1));
  EXPECT_GE(wall, std::chrono::milliseconds(250)) << "the sends did not block";
  EXPECT_LT(cpu, 0.2) << "the blocked send spun instead of sleeping in poll";
}

// A caller who stops reading, on a terminal (opened by the driver, or
// handed over with its flags as they are), a socket and a telnet socket:
// the waits to send sleep until their bounds and come back with the output
// still there and the carrier up; the driver tells how long the line has
// taken nothing, from the first byte it refused, and forgets it once the
// caller reads again.
TEST_F(LineDriverTest, WaitsToSendOnALineThatTakesNothingEndAtTheirBounds) {
  int sockets[2][2];
  for (auto& pair : sockets) ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  const struct {
    const char* name;
    std::string setting;
    int callerFd;
  } lines[] = {
      {"terminal", slaveName_, master_},
      // Handed over open, as it blocks: the standard streams are such a one.
      {"terminal that blocks", "fd:" + std::to_string(slave_), master_},
      {"socket", "fd:" + std::to_string(sockets[0][0]), sockets[0][1]},
      {"telnet socket", "telnet:fd:" + std::to_string(sockets[1][0]), sockets[1][1]},
  };
  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  };
  for (const auto& line : lines) {
    SCOPED_TRACE(line.name);
    ashtrek::test::SetDoorSetting("ASHTREK_COM1", line.setting.c_str());
    driver_ = MakeLineDriver(nullptr);
    TheMachine().TheDriver = driver_.get();
    ASSERT_EQ(ActivatePort(1), kFossilSignature);
    FossilSetLine(1, 19200, 8, 'N', 1);

    // Sends, as the door does, until the line has no room even after a wait.
    std::size_t sent = 0;
    for (;;) {
      if (!FossilCanSend(1)) {
        driver_->WaitToSend(20);
        if (!FossilCanSend(1)) break;
      }
      FossilSendChar(1, 'x');
      ASSERT_LT(++sent, 64u << 20) << "the line never filled";
    }
    const std::int64_t stalledBefore = driver_->StalledMs();
    const double cpuStart = ThreadCpuSeconds();
    auto start = Clock::now();
    driver_->WaitToSend(300);
    const auto waited = ms(Clock::now() - start);
    EXPECT_GE(waited, 290);
    EXPECT_LT(waited, 1000);
    EXPECT_FALSE(FossilCanSend(1));
    start = Clock::now();
    EXPECT_FALSE(driver_->Flush(300)) << "nothing can have gone";
    const auto flushed = ms(Clock::now() - start);
    EXPECT_GE(flushed, 290);
    EXPECT_LT(flushed, 1000);
    EXPECT_LT(ThreadCpuSeconds() - cpuStart, 0.1) << "the waits spun instead of sleeping in poll";
    EXPECT_TRUE(FossilCarrier(1));
    EXPECT_GE(driver_->StalledMs(), stalledBefore + 580);
    EXPECT_LT(driver_->StalledMs(), stalledBefore + 2000);

    // The caller reads again: everything arrives, and the line takes output.
    std::size_t xs = 0;
    std::thread caller([&, fd = line.callerFd] {
      while (xs < sent) {
        const std::string got = ReadBytes(fd, sent - xs);
        if (got.empty()) break;
        xs += static_cast<std::size_t>(std::count(got.begin(), got.end(), 'x'));
      }
    });
    EXPECT_TRUE(driver_->Flush(5000));
    caller.join();
    EXPECT_EQ(xs, sent);
    EXPECT_EQ(driver_->StalledMs(), 0);
    EXPECT_TRUE(FossilCanSend(1));
    TheMachine().TheDriver = nullptr;
    driver_.reset();
  }
  for (auto& pair : sockets)
    for (int fd : pair) close(fd);
}

TEST_F(LineDriverTest, ASighupIsALostCarrier) {
  int status = RunInChild([this] {
    InstallSignalHandlers();
    if (ActivatePort(1) != kFossilSignature) return 1;
    if (!FossilCarrier(1)) return 2;
    raise(SIGHUP);
    if (FossilCarrier(1)) return 3;
    return 0;
  });
  EXPECT_EQ(status, 0);
}

TEST_F(LineDriverTest, ATerminateSignalEndsABlockedSendSoTheHostCanAct) {
  int status = RunInChild([this] {
    InstallSignalHandlers();
    if (ActivatePort(1) != kFossilSignature) return 1;
    FossilSetLine(1, 19200, 8, 'N', 1);
    // The caller reads nothing; the signal comes while the sends block.
    std::thread board([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      kill(getpid(), SIGTERM);
    });
    for (int i = 0; i < 512 * 1024; ++i) FossilSendChar(1, 'x');
    driver_->Flush();
    board.join();
    if (EndingSignal() != SIGTERM) return 2;
    if (!FossilCarrier(1)) return 3;  // the caller is still there
    if (!FossilCanSend(1)) return 4;  // DoorWrite must get through to the host's check
    return 0;
  });
  EXPECT_EQ(status, 0);
}

TEST_F(LineDriverTest, StandardStreamsCarryTheCallerInRawMode) {
  pid_t child = StartChild([this] {
    if (dup2(slave_, STDIN_FILENO) < 0 || dup2(slave_, STDOUT_FILENO) < 0) return 10;
    ashtrek::test::SetDoorSetting("ASHTREK_COM1", "stdio");
    if (ActivatePort(1) != kFossilSignature) return 1;
    if (standardStreamCalls_ != 1) return 2;
    FossilSetLine(1, 38400, 8, 'N', 1);
    termios t{};
    if (tcgetattr(STDIN_FILENO, &t) != 0 || (t.c_lflag & (ECHO | ICANON)) || (t.c_oflag & OPOST) ||
        (t.c_iflag & ICRNL) || cfgetospeed(&t) != B38400)
      return 3;
    FossilSendString(1, Text("ready\r\n\x1a") + Text::Char(0) + Text::Char(0xFF));
    driver_->Flush();
    // Echo three bytes back, one higher.
    for (int i = 0; i < 3; ++i) FossilSendChar(1, static_cast<std::uint8_t>(FossilReceiveChar(1) + 1));
    driver_->Flush();
    return 0;
  });
  std::string expected = std::string("ready\r\n\x1a") + '\0' + '\xFF';
  EXPECT_EQ(ReadBytes(master_, expected.size()), expected);
  ASSERT_TRUE(WriteAll(master_, std::string("\r\0\xFE", 3)));
  EXPECT_EQ(ReadBytes(master_, 3), std::string("\x0E\x01\xFF", 3));
  EXPECT_EQ(FinishChild(child), 0);
}

TEST_F(LineDriverTest, StandardStreamsOverPipesOrASocketLoseTheCarrierAtEndOfInput) {
  // The caller's end: where it reads the door's output, where it writes, and
  // how it leaves (closing its pipe; shutting down its sending half only).
  struct Transport {
    const char* name;
    int childIn, childOut, callerRead, callerWrite;
  };
  int toChild[2], fromChild[2], sockets[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(fromChild), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  const Transport transports[] = {
      {"pipes", toChild[0], fromChild[1], fromChild[0], toChild[1]},
      {"socket", sockets[0], sockets[0], sockets[1], sockets[1]},
  };
  for (const Transport& t : transports) {
    SCOPED_TRACE(t.name);
    pid_t child = StartChild([&] {
      dup2(t.childIn, STDIN_FILENO);
      dup2(t.childOut, STDOUT_FILENO);
      for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1], sockets[0], sockets[1]}) close(fd);
      ashtrek::test::SetDoorSetting("ASHTREK_COM1", "stdio");
      if (ActivatePort(1) != kFossilSignature) return 1;
      FossilSetLine(1, 2400, 8, 'N', 1);  // not a terminal: accepted and ignored
      if (!FossilCarrier(1)) return 2;
      FossilSendString(1, "\r\n");
      std::uint8_t got = FossilReceiveChar(1);
      FossilSendChar(1, got);
      driver_->Flush();
      if (FossilReceiveChar(1) != 0 || FossilCarrier(1)) return 3;  // the caller has gone
      return 0;
    });
    ASSERT_GT(child, 0);
    EXPECT_EQ(ReadBytes(t.callerRead, 2), "\r\n");
    ASSERT_TRUE(WriteAll(t.callerWrite, "\x1a"));
    EXPECT_EQ(ReadBytes(t.callerRead, 1), "\x1a");
    if (t.callerRead == t.callerWrite) {
      shutdown(t.callerWrite, SHUT_WR);
    } else {
      close(t.callerWrite);
      close(t.childIn);
      close(t.childOut);
    }
    EXPECT_EQ(FinishChild(child), 0);
  }
  for (int fd : {fromChild[0], sockets[0], sockets[1]}) close(fd);
}

TEST_F(LineDriverTest, StandardStreamsThatAreClosedAreNoDriver) {
  int status = RunInChild([this] {
    close(STDIN_FILENO);
    ashtrek::test::SetDoorSetting("ASHTREK_COM1", "stdio");
    if (ActivatePort(1) == kFossilSignature) return 1;
    return standardStreamCalls_ == 0 ? 0 : 2;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace ashtrek::linux_platform
