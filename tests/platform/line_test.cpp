// One line driven directly, without the driver's interrupt: its status
// answers, its queue and drain, and a hang-up on a socket.
#include "platform/line.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "support/line_bytes.h"

namespace ashtrek::linux_platform {
namespace {

using test::ReadBytes;

constexpr std::uint16_t kCarrier = kAlCarrier;
constexpr std::uint16_t kRoom = kAhRoomToSend << 8;
constexpr std::uint16_t kEmpty = kAhTransmitterEmpty << 8;
constexpr std::uint16_t kData = kAhDataReady << 8;

class LineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    caller_ = pair[1];
    line_ = Line::OpenHanded(pair[0], false);
    lineFd_ = pair[0];
    ASSERT_TRUE(line_);
  }
  void TearDown() override {
    line_.reset();
    close(lineFd_);
    if (caller_ >= 0) close(caller_);
  }
  std::uint16_t Status() {
    FossilRegisters regs;
    line_->Status(regs);
    return regs.AX;
  }

  std::unique_ptr<Line> line_;
  int lineFd_ = -1, caller_ = -1;
};

// The room bit stays on exactly while a whole text still fits in the queue,
// so that a text sent after a look at the status never waits in its send;
// a wait to send then hands the queue to the device, in order.
TEST_F(LineTest, RoomToSendMeansRoomForAWholeText) {
  EXPECT_EQ(Status(), kCarrier | kRoom | kEmpty);
  const std::size_t lastWithRoom = Line::kTransmitCapacity - Line::kRoomToSend;
  std::string sent;
  for (std::size_t i = 0; i < lastWithRoom; ++i) {
    sent.push_back(static_cast<char>('a' + i % 26));
    line_->Transmit(static_cast<std::uint8_t>(sent.back()));
  }
  EXPECT_EQ(Status(), kCarrier | kRoom);
  sent.push_back('!');
  line_->Transmit('!');
  EXPECT_EQ(Status(), kCarrier);

  line_->WaitToSend(1000);
  EXPECT_EQ(Status() & kRoom, kRoom);
  EXPECT_TRUE(line_->Flush(DeadlineAfter(1000)));
  EXPECT_EQ(ReadBytes(caller_, sent.size()), sent);
  EXPECT_EQ(Status(), kCarrier | kRoom | kEmpty);
  EXPECT_EQ(line_->StalledMs(), 0);
}

// The caller's bytes raise the data bit; the caller hanging up drops the
// carrier within the calls of a few bytes of output once the last look at
// the device is a few milliseconds old, and from then on the
// line takes and drops anything without waiting.
TEST_F(LineTest, AHangUpLosesTheCarrierForGood) {
  ASSERT_TRUE(test::WriteAll(caller_, "k"));
  ASSERT_TRUE(line_->Flush(DeadlineAfter(1000)));  // the next status asks the device
  EXPECT_EQ(Status(), kCarrier | kRoom | kEmpty | kData);
  EXPECT_EQ(line_->Receive(), 'k');

  close(caller_);
  caller_ = -1;
  std::this_thread::sleep_for(std::chrono::milliseconds(10));  // past the probe's interval
  int calls = 0;
  while ((Status() & kCarrier) && calls < 3 * Line::kStatusCallsPerClockCheck) ++calls;
  EXPECT_EQ(Status(), kRoom | kEmpty);
  for (int i = 0; i < 2 * static_cast<int>(Line::kTransmitCapacity); ++i) line_->Transmit('x');
  EXPECT_EQ(Status(), kRoom | kEmpty);
  EXPECT_TRUE(line_->Flush(DeadlineAfter(1000)));
  EXPECT_EQ(line_->Receive(), 0);
}

// A caller who stops reading a terminal line and then pastes: the waits
// for room sleep (they take the keys as a look at the device would, and do
// not spin on those they cannot take yet), the keys are there to be
// received, and once the caller reads again every byte arrives in order.
TEST(LineOnATerminal, KeysTypedWhileTheOutputWaitsAreTaken) {
  int master = -1, slave = -1;
  char name[128];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  std::unique_ptr<Line> line = Line::OpenDevice(name);
  ASSERT_TRUE(line);
  line->SetLine(0x03);  // raw, 8 bits, the speed as it is
  auto status = [&] {
    FossilRegisters regs;
    line->Status(regs);
    return regs.AX;
  };
  std::string sent;
  for (int rounds = 0; rounds < 1000 && (status() & kRoom); ++rounds) {
    for (std::size_t i = 0; i < Line::kRoomToSend; ++i) {
      sent.push_back(static_cast<char>('a' + sent.size() % 26));
      line->Transmit(static_cast<std::uint8_t>(sent.back()));
    }
    if (!(status() & kRoom)) line->WaitToSend(20);
  }
  ASSERT_EQ(status() & kRoom, 0) << "the terminal never filled";

  // More than the line reads at once: the rest stays for later reads.
  ASSERT_TRUE(test::WriteAll(master, "k" + std::string(Line::kReceiveCapacity + 100, 'z')));
  timespec before{}, after{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
  for (int i = 0; i < 5; ++i) line->WaitToSend(40);
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
  const double cpu = static_cast<double>(after.tv_sec - before.tv_sec) +
                     static_cast<double>(after.tv_nsec - before.tv_nsec) / 1e9;
  EXPECT_LT(cpu, 0.05) << "the waits spun";
  EXPECT_EQ(status() & (kCarrier | kRoom | kData), kCarrier | kData);
  EXPECT_GT(line->StalledMs(), 150);
  EXPECT_EQ(line->Receive(), 'k');

  std::string got;
  std::thread caller([&] { got = ReadBytes(master, sent.size()); });
  EXPECT_TRUE(line->Flush(DeadlineAfter(5000)));
  caller.join();
  EXPECT_EQ(got, sent);
  EXPECT_EQ(line->StalledMs(), 0);
  line.reset();
  close(master);
  close(slave);
}

}  // namespace
}  // namespace ashtrek::linux_platform
