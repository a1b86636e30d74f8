// The register block of the serial driver's software interrupt.
#pragma once

#include <cstdint>

namespace ashtrek {

// What activation (function 04h) answers in AX when a driver is there.
inline constexpr std::uint16_t kFossilSignature = 0x1954;

struct FossilRegisters {
  std::uint16_t AX = 0, BX = 0, CX = 0, DX = 0, BP = 0, SI = 0, DI = 0, DS = 0, ES = 0, Flags = 0;

  std::uint8_t AH() const { return AX >> 8; }
  std::uint8_t AL() const { return AX & 0xFF; }
};

// What answers the interrupt: a resident driver on the original machine, our
// own stand-in on Linux, a scripted line in tests.
class FossilDriver {
 public:
  virtual ~FossilDriver() = default;
  // Functions 00h to 04h: AH names the function, DX the port less one.
  virtual void Interrupt(FossilRegisters& regs) = 0;
  // Hands every buffered byte to the device. Called before the program
  // waits for input, sleeps or exits.
  virtual void Flush() {}
  // A descriptor that becomes readable (or hangs up) when the line has
  // something to say, or -1; and how long a wait may last before the line
  // wants to be asked again (-1: no limit), for lines whose carrier changes
  // without waking a descriptor.
  virtual int WaitFd() const { return -1; }
  virtual int WaitTimeoutMs() const { return -1; }
  // Blocks (never spins) until the line may take output again or its
  // carrier may have changed; called while the driver reports no room.
  virtual void WaitToSend() {}
};

}  // namespace ashtrek
