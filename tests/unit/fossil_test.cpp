#include "link/fossil.h"

#include <gtest/gtest.h>

#include "support/scripted_platform.h"

namespace ashtrek {
namespace {

using test::ScriptedPlatform;

TEST(FossilLineByte, SpeedParityStopAndDataBits) {
  const struct {
    std::int32_t speed;
    int data;
    char parity;
    int stop;
    // Speed fills the top three bits, then two for parity, one for stop and two for data length:
    // 2400,7,E,1 gives 101 11 0 10, or BAh. An unmatched speed leaves its bits 0, as 19200 does.
    std::uint8_t line;
  } cases[] = {
      {19200, 8, 'N', 1, 0x03},
      {2400, 8, 'N', 1, 0xA3},
      {38400, 8, 'N', 1, 0x23},
      {9600, 8, 'N', 1, 0xE3},
      {0, 8, 'N', 1, 0x03},
      {2400, 7, 'E', 1, 0xBA},
      {1200, 8, 'o', 2, 0x8F},
      {100, 9, 'x', 3, 0x00},
      {300, 5, 'n', 1, 0x40},
      {600, 6, 'e', 1, 0x79},
      {4800, 8, 'O', 1, 0xCB},
      {150, 8, 'N', 1, 0x23},
      // 38400 is matched on all 32 bits, the others on the low 16 bits.
      {38400 + 65536, 8, 'N', 1, 0x03},
      {2400 + 65536, 8, 'N', 1, 0xA3},
  };
  for (const auto& c : cases) EXPECT_EQ(FossilLineByte(c.speed, c.data, c.parity, c.stop), c.line) << c.speed;
}

// The line's own examples: the set-line block for two ports and speeds, and
// port 0 handed over as FFFFh.
TEST(Fossil, SetLineAndActivationBlocks) {
  ScriptedPlatform p;
  p.RecordCalls = true;
  FossilSetLine(1, 19200, 8, 'N', 1);
  FossilSetLine(2, 2400, 8, 'N', 1);
  FossilInit(0);
  const struct { std::uint16_t ax, dx; } expected[] = {{0x0003, 0}, {0x00A3, 1}, {0x0400, 0xFFFF}};
  ASSERT_EQ(p.Calls.size(), std::size(expected));
  for (std::size_t i = 0; i < p.Calls.size(); ++i) {
    const FossilRegisters& r = p.Calls[i];
    EXPECT_EQ(r.AX, expected[i].ax) << i;
    EXPECT_EQ(r.DX, expected[i].dx) << i;
    EXPECT_EQ(r.BX | r.CX | r.BP | r.SI | r.DI | r.DS | r.ES | r.Flags, 0) << i;
  }
}

TEST(Fossil, BytesGoBothWaysUnchanged) {
  ScriptedPlatform p;
  // The explicit length keeps the zero byte; a bare literal would end at it.
  p.CallerTypes(std::string("Z\x00\xff", 3));
  FossilInit(1);
  // The counter is an int because an 8-bit one would wrap at 255 and never end the loop.
  for (int b = 0; b < 256; ++b) FossilSendChar(1, static_cast<std::uint8_t>(b));
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(p.Sent, all);
  std::string received;
  while (FossilCharReady(1)) received.push_back(static_cast<char>(FossilReceiveChar(1)));
  EXPECT_EQ(received, std::string("Z\x00\xff", 3));
  EXPECT_TRUE(FossilCarrier(1));
  p.Carrier = false;
  EXPECT_FALSE(FossilCarrier(1));
}

TEST(Fossil, StatusBitsAreReadFromTheAnswer) {
  // A driver that answers status with fixed registers.
  struct Fixed : FossilDriver {
    std::uint16_t answer = 0;
    void Interrupt(FossilRegisters& r) override { r.AX = answer; }
  } fixed;
  ScriptedPlatform p;
  // fixed is declared before p and so outlives it, which keeps this pointer valid while p is torn
  // down.
  TheMachine().TheDriver = &fixed;
  fixed.answer = 0x0080;  // AL 80h, AH 00h
  EXPECT_TRUE(FossilCarrier(1));
  EXPECT_FALSE(FossilCharReady(1));
  EXPECT_FALSE(FossilCanSend(1));
  fixed.answer = 0x2100;  // AL 00h, AH 21h
  EXPECT_FALSE(FossilCarrier(1));
  EXPECT_TRUE(FossilCharReady(1));
  EXPECT_TRUE(FossilCanSend(1));
}

TEST(Fossil, ActivationWithoutTheSignatureShowsTheMessageAndEndsWith1) {
  // Only the whole word 1954h is the signature.
  for (std::uint16_t answer : {0x0000, 0x0054, 0x1900, 0x1955, 0x5419}) {
    ScriptedPlatform p;
    p.InitAnswer = answer;
    EXPECT_EQ(p.Run([] { FossilInit(1); }), 1) << answer;
    EXPECT_EQ(p.RowText(1), std::string(80, ' '));
    EXPECT_EQ(p.RowText(2).substr(0, 30), "\x04 Fossil driver is not loaded.");
    EXPECT_EQ(TheMachine().Screen.CursorY(), 3);
    // The message appears on the local screen only; the caller receives nothing.
    EXPECT_EQ(p.Sent, "");
  }
}

TEST(Fossil, SendStringSendsEveryByteInOrder) {
  ScriptedPlatform p;
  FossilSendString(1, std::string("\x00\x1a\xff", 3));
  FossilSendString(1, "");
  EXPECT_EQ(p.Sent, std::string("\x00\x1a\xff", 3));
}

}  // namespace
}  // namespace ashtrek
