// The line driver on sockets: a descriptor the board left open, a port the
// door connects to, telnet on either, and the ends of a connection.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "base/door_start.h"
#include "base/session_state.h"
#include "link/fossil.h"
#include "machine/machine.h"
#include "platform/line_driver.h"
#include "platform/line_setting.h"
#include "support/line_bytes.h"
#include "support/loopback_listener.h"
#include "support/scratch_dir.h"
#include "support/telnet_peer.h"

namespace ashtrek::linux_platform {
namespace {

using namespace test::telnet;
using test::ActivatePort;
using test::AllByteValues;
using test::Listener;
using test::ReadBytes;
using test::WriteAll;

// The caller's end leaves: it hangs up, shuts its sending half down, or
// resets the connection (a socket closed with bytes it never read).
enum class Leave { HangUp, HalfClose, Reset };

void LeaveBy(int fd, Leave how) {
  switch (how) {
    case Leave::HangUp: close(fd); break;
    case Leave::HalfClose: shutdown(fd, SHUT_WR); break;
    case Leave::Reset: {
      linger l{1, 0};
      setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
      close(fd);
      break;
    }
  }
}

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

class SocketLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);
    Reopen();
  }
  void TearDown() override {
    TheMachine().TheDriver = nullptr;
    driver_.reset();
    ashtrek::test::SetDoorSetting("ASHTREK_COM1", nullptr);
    Session.HandedLine.reset();
    Start = DoorStart{};
    for (int fd : fds_) close(fd);
  }
  // A fresh driver with no port activated and no setting.
  void Reopen() {
    TheMachine().TheDriver = nullptr;
    ashtrek::test::SetDoorSetting("ASHTREK_COM1", nullptr);
    Session.HandedLine.reset();
    Start = DoorStart{};
    driver_ = MakeLineDriver([] {});
    TheMachine().TheDriver = driver_.get();
  }
  // A connected pair: the door's end and the caller's.
  std::pair<int, int> Pair() {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return {-1, -1};
    fds_.push_back(sv[0]);
    return {sv[0], sv[1]};
  }
  void Use(const std::string& setting) { ashtrek::test::SetDoorSetting("ASHTREK_COM1", setting.c_str()); }
  // Sends the text and hands it over, as the door does before a wait.
  void Say(const std::string& text) {
    for (char c : text) FossilSendChar(1, static_cast<std::uint8_t>(c));
    driver_->Flush();
  }
  std::string Hear(std::size_t n) {
    std::string got;
    for (int i = 0; i < 200 && got.size() < n; ++i) {
      driver_->Flush();
      pollfd p{driver_->WaitFd(), POLLIN, 0};
      poll(&p, 1, 20);
      while (got.size() < n && FossilCharReady(1)) got.push_back(static_cast<char>(FossilReceiveChar(1)));
    }
    return got;
  }
  // Asks for the carrier until it is gone, as the door's output would.
  bool CarrierGoes() {
    for (int i = 0; i < 200; ++i) {
      if (!FossilCarrier(1)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  std::unique_ptr<FossilDriver> driver_;
  std::vector<int> fds_;
};

TEST(LineSetting, SettingsAndNonsense) {
  using K = LineSetting::Kind;
  struct Case {
    const char* setting;
    K kind;
    bool telnet;
    int fd;
    const char *host, *port, *path;
  } cases[] = {
      {"/dev/ttyS0", K::Device, false, -1, "", "", "/dev/ttyS0"},
      {"stdio", K::StandardStreams, false, -1, "", "", ""},
      {"fd:5", K::Descriptor, false, 5, "", "", ""},
      {"fd:0", K::Descriptor, false, 0, "", "", ""},
      {"telnet:fd:12", K::Descriptor, true, 12, "", "", ""},
      {"tcp:127.0.0.1:2323", K::Connect, false, -1, "127.0.0.1", "2323", ""},
      {"telnet:tcp:localhost:23", K::Connect, true, -1, "localhost", "23", ""},
      {"tcp:[::1]:4000", K::Connect, false, -1, "::1", "4000", ""},
  };
  for (const char* nonsense :
       {"fd:", "fd:x", "fd:-1", "fd: 5", "fd:5 ", "fd:99999999999", "tcp:", "tcp:host", "tcp::23", "tcp:h:0",
        "tcp:h:65536", "tcp:h:2x", "telnet:stdio", "telnet:/dev/ttyS0", "telnet:", ""})
    EXPECT_FALSE(ParseLineSetting(nonsense).has_value()) << nonsense;
  for (const Case& c : cases) {
    const auto parsed = ParseLineSetting(c.setting);
    ASSERT_TRUE(parsed.has_value()) << c.setting;
    EXPECT_EQ(parsed->What, c.kind) << c.setting;
    EXPECT_EQ(parsed->Telnet, c.telnet) << c.setting;
    EXPECT_EQ(parsed->Fd, c.fd) << c.setting;
    EXPECT_EQ(parsed->Host, c.host) << c.setting;
    EXPECT_EQ(parsed->Port, c.port) << c.setting;
    EXPECT_EQ(parsed->Path, c.path) << c.setting;
  }
}

TEST_F(SocketLineTest, AnInheritedSocketCarriesEveryByteUnchanged) {
  auto [door, caller] = Pair();
  Use("fd:" + std::to_string(door));
  ASSERT_EQ(ActivatePort(1), kFossilSignature);
  FossilSetLine(1, 2400, 8, 'N', 1);  // a socket has no framing: accepted and ignored
  EXPECT_TRUE(FossilCarrier(1));
  const std::string all = AllByteValues();
  Say(all);
  EXPECT_EQ(ReadBytes(caller, 256), all);
  ASSERT_TRUE(WriteAll(caller, all));
  EXPECT_EQ(Hear(256), all);
  close(caller);
  EXPECT_TRUE(CarrierGoes());
}

// Only what can carry a caller is taken; anything else is no driver.
TEST_F(SocketLineTest, OnlyAConnectedStreamSocketOrATerminalIsALine) {
  int master = -1, slave = -1;
  char name[128];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  fds_.insert(fds_.end(), {master, slave});
  const int readOnlyTty = open(name, O_RDONLY | O_NOCTTY | O_CLOEXEC);
  int pipeFds[2];
  ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
  int dgram[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, dgram), 0);
  const int unconnected = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int file = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  const int closedFd = dup(pipeFds[0]);
  close(closedFd);
  Listener listening, gone;
  const std::string refused = gone.Setting();
  gone.Close();
  fds_.insert(fds_.end(), {readOnlyTty, pipeFds[0], pipeFds[1], dgram[0], dgram[1], unconnected, file});

  const std::string bad[] = {
      "fd:" + std::to_string(closedFd),
      "fd:" + std::to_string(pipeFds[0]),
      "fd:" + std::to_string(pipeFds[1]),
      "fd:" + std::to_string(dgram[0]),
      "fd:" + std::to_string(unconnected),
      "fd:" + std::to_string(file),
      "fd:" + std::to_string(readOnlyTty),
      "fd:" + std::to_string(listening.Fd()),
      "telnet:fd:" + std::to_string(slave),
      refused,
      "fd:x",
      "tcp:127.0.0.1",
  };
  for (const std::string& setting : bad) {
    SCOPED_TRACE(setting);
    Reopen();
    Use(setting);
    EXPECT_NE(ActivatePort(1), kFossilSignature);
    EXPECT_FALSE(FossilCarrier(1));
  }
  // A terminal handed over (a serial line's descriptor) is a line like a device.
  Reopen();
  Use("fd:" + std::to_string(slave));
  EXPECT_EQ(ActivatePort(1), kFossilSignature);
  Say("tty");
  EXPECT_EQ(ReadBytes(master, 3), "tty");
}

TEST_F(SocketLineTest, TheDoorConnectsToThePortTheBoardOpened) {
  Listener board;
  Use(board.Setting());
  ASSERT_EQ(ActivatePort(1), kFossilSignature);
  const int caller = board.Accept();
  ASSERT_GE(caller, 0);
  Say(AllByteValues());
  EXPECT_EQ(ReadBytes(caller, 256), AllByteValues());
  ASSERT_TRUE(WriteAll(caller, "4\r"));
  EXPECT_EQ(Hear(2), "4\r");
  LeaveBy(caller, Leave::Reset);
  EXPECT_TRUE(CarrierGoes());
  EXPECT_EQ(FossilReceiveChar(1), 0);
}

// Each way the caller's end can go loses the carrier at once, also with
// bytes of the caller's still unread by the door, and wakes the door's wait.
TEST_F(SocketLineTest, EveryEndOfTheConnectionLosesTheCarrier) {
  for (bool tcp : {false, true}) {
    for (Leave how : {Leave::HangUp, Leave::HalfClose, Leave::Reset}) {
      SCOPED_TRACE(std::string(tcp ? "tcp " : "socketpair ") + std::to_string(static_cast<int>(how)));
      Reopen();
      Listener board;
      int caller = -1;
      if (tcp) {
        Use(board.Setting("telnet:tcp:"));
        ASSERT_EQ(ActivatePort(1), kFossilSignature);
        caller = board.Accept();
      } else {
        auto [door, far] = Pair();
        caller = far;
        Use("telnet:fd:" + std::to_string(door));
        ASSERT_EQ(ActivatePort(1), kFossilSignature);
      }
      ASSERT_GE(caller, 0);
      Say("Choice: ");  // unread by the caller, for the reset
      ASSERT_TRUE(WriteAll(caller, "abc"));
      EXPECT_EQ(Hear(1), "a");
      LeaveBy(caller, how);
      pollfd p{driver_->WaitFd(), POLLIN, 0};
      EXPECT_EQ(poll(&p, 1, 2000), 1) << "the door's wait must wake";
      EXPECT_TRUE(CarrierGoes());
      EXPECT_EQ(FossilReceiveChar(1), 0);
      EXPECT_TRUE(FossilCanSend(1));
      if (how == Leave::HalfClose) close(caller);
    }
  }
}

TEST_F(SocketLineTest, TelnetIsNegotiatedStrippedAndEscaped) {
  auto [door, caller] = Pair();
  Use("telnet:fd:" + std::to_string(door));
  ASSERT_EQ(ActivatePort(1), kFossilSignature);
  const std::string opening = Command(kWill, kBinary) + Command(kDo, kBinary) + Command(kWill, kSga) +
                              Command(kDo, kSga) + Command(kWill, kEcho);
  const std::string all = AllByteValues();
  Say(all);
  EXPECT_EQ(ReadBytes(caller, opening.size() + 257), opening + Escaped(all));

  // The caller answers, asks for more, and types between: only its keys
  // arrive, Enter as CR NUL one CR; the door's answers follow on the line.
  ASSERT_TRUE(WriteAll(caller, Command(kDo, kBinary) + Command(kWill, kBinary) + "1" + Command(kDo, kTtype) +
                                   Command(kSb) + std::string{kNaws, 0, 80, 0, 25} + Command(kSe) +
                                   "\xff\xff" + std::string("\r\0\r\n", 4) + "2"));
  EXPECT_EQ(Hear(5), "1\xff\r\r2");
  driver_->Flush();
  EXPECT_EQ(ReadBytes(caller, 3), Command(kWont, kTtype));
}

// A screen file of a megabyte with many FFh, to a caller who reads slowly:
// the doubling survives every partial send and the sends block in poll.
TEST_F(SocketLineTest, ALargeTelnetScreenArrivesWholeToASlowCaller) {
  auto [door, caller] = Pair();
  Use("telnet:fd:" + std::to_string(door));
  ASSERT_EQ(ActivatePort(1), kFossilSignature);
  std::string screen;
  for (int i = 0; screen.size() < 1024 * 1024; ++i) screen.push_back(static_cast<char>(i * 7 % 256));
  test::TelnetPeer peer;
  std::thread reader([&, fd = caller] {
    char piece[4096];
    while (peer.Data().size() < screen.size()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0) break;
      const ssize_t n = read(fd, piece, sizeof piece);
      if (n <= 0) break;
      peer.Feed(std::string_view(piece, static_cast<std::size_t>(n)));
    }
  });
  const double cpuStart = ThreadCpuSeconds();
  for (char c : screen) FossilSendChar(1, static_cast<std::uint8_t>(c));
  driver_->Flush();
  const double cpu = ThreadCpuSeconds() - cpuStart;
  reader.join();
  EXPECT_TRUE(peer.Data() == screen) << peer.Data().size() << " bytes of " << screen.size();
  EXPECT_EQ(peer.Commands().size(), 5u) << "the opening negotiation only";
  EXPECT_LT(cpu, 1.0);
}

TEST_F(SocketLineTest, ABlockedSendEndsWithTheConnectionWithoutSpinning) {
  auto [door, caller] = Pair();
  Use("fd:" + std::to_string(door));
  ASSERT_EQ(ActivatePort(1), kFossilSignature);
  std::thread leaves([fd = caller] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    LeaveBy(fd, Leave::HangUp);
  });
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = ThreadCpuSeconds();
  for (int i = 0; i < 4 * 1024 * 1024 && FossilCarrier(1); ++i) FossilSendChar(1, 'x');
  driver_->Flush();
  const double cpu = ThreadCpuSeconds() - cpuStart;
  leaves.join();
  EXPECT_FALSE(FossilCarrier(1));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  EXPECT_LT(cpu, 0.2) << "the blocked send spun instead of sleeping in poll";
}

// A DOOR32.SYS's socket is the line of a port with no setting of its own;
// the port's setting wins over it, and a line the command line names wins
// over both.
TEST_F(SocketLineTest, TheLinesOfTheDoorsStartInTheirOrder) {
  auto [door, caller] = Pair();
  Session.HandedLine = "telnet:fd:" + std::to_string(door);
  ASSERT_EQ(ActivatePort(1), kFossilSignature);
  Say("hi");
  EXPECT_EQ(ReadBytes(caller, 17), Command(kWill, kBinary) + Command(kDo, kBinary) + Command(kWill, kSga) +
                                       Command(kDo, kSga) + Command(kWill, kEcho) + "hi");
  close(caller);

  Reopen();
  Session.HandedLine = "fd:" + std::to_string(Pair().first);
  Use("/nonexistent/tty");
  EXPECT_NE(ActivatePort(1), kFossilSignature);

  Reopen();
  auto [optionDoor, optionCaller] = Pair();
  Session.HandedLine = "telnet:fd:" + std::to_string(door);
  Use("/nonexistent/tty");
  Start.Line = "fd:" + std::to_string(optionDoor);
  ASSERT_EQ(ActivatePort(1), kFossilSignature);
  Say("hi");
  EXPECT_EQ(ReadBytes(optionCaller, 2), "hi");
  close(optionCaller);

  // A drop file's "no line" is none even where the serial port would be.
  Reopen();
  Session.HandedLine = "";
  EXPECT_NE(ActivatePort(1), kFossilSignature);
}

}  // namespace
}  // namespace ashtrek::linux_platform
