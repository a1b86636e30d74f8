// One line driven directly, without the driver's interrupt: its status
// answers, its queue and drain, and a hang-up on a socket.
#include "platform/line.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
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

}  // namespace
}  // namespace ashtrek::linux_platform
