// The register block of the serial driver's software interrupt.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>

namespace ashtrek {

// What activation (function 04h) answers in AX when a driver is there.
inline constexpr std::uint16_t kFossilSignature = 0x1954;

struct FossilRegisters {
  std::uint16_t AX = 0, BX = 0, CX = 0, DX = 0, BP = 0, SI = 0, DI = 0, DS = 0, ES = 0, Flags = 0;

  std::uint8_t AH() const { return AX >> 8; }
  std::uint8_t AL() const { return AX & 0xFF; }
};

inline constexpr std::sig_atomic_t kNoAlarm = 0;

// Answers a driver keeps ready for the calls every byte of output and input
// makes on its active port, status (03h), transmit (01h) and receive (02h),
// so that they are given without entering the driver while nothing has
// changed: the status word, the transmit queue with the room left in it,
// and the bytes received. The driver keeps them true after each of its own
// calls; whatever they cannot answer goes to the driver.
struct FossilReadyAnswers {
  static constexpr std::uint8_t kStatus = 0x03;
  static constexpr std::uint8_t kTransmit = 0x01;
  static constexpr std::uint8_t kReceive = 0x02;
  static constexpr std::uint16_t kTransmitterEmpty = 0x4000;  // AH bit 6

  // Never the DX of a call: nothing is answered here.
  static constexpr std::uint32_t kNoPort = 0x10000;

  std::uint32_t Dx = kNoPort;  // the port less one they are for
  std::uint16_t Status = 0;    // AX of status while bytes are queued
  std::uint8_t* Queue = nullptr;
  std::size_t* Queued = nullptr;  // how many bytes the queue holds
  std::size_t Limit = 0;          // answered here only while fewer are queued
  // The bytes received and not yet taken: Received[*Taken] up to
  // Received[*Arrived]. Receive is answered here while more than one is
  // left, so that the status word's data bit holds.
  const std::uint8_t* Received = nullptr;
  std::size_t* Taken = nullptr;
  const std::size_t* Arrived = nullptr;
  // Calls answered before the driver wants to look at its line again.
  int CallsLeft = 0;
  // While this flag is up, every call goes to the driver.
  const volatile std::sig_atomic_t* Alarm = &kNoAlarm;

  // Answers the call in the block when it can; false leaves it untouched.
  bool Answer(FossilRegisters& regs) {
    if (regs.DX != Dx || CallsLeft <= 0 || *Alarm) return false;
    const std::size_t queued = *Queued;
    if (queued >= Limit) return false;
    switch (regs.AH()) {
      case kStatus:
        regs.AX = queued == 0 ? static_cast<std::uint16_t>(Status | kTransmitterEmpty) : Status;
        break;
      case kTransmit:
        Queue[queued] = regs.AL();
        *Queued = queued + 1;
        regs.AX = Status;
        break;
      case kReceive: {
        const std::size_t taken = *Taken;
        if (taken + 1 >= *Arrived) return false;
        regs.AX = Received[taken];
        *Taken = taken + 1;
        break;
      }
      default: return false;
    }
    --CallsLeft;
    return true;
  }
};

// What answers the interrupt: a resident driver on the original machine, our
// own stand-in on Linux, a scripted line in tests.
class FossilDriver {
 public:
  virtual ~FossilDriver() = default;
  // Functions 00h to 04h: AH names the function, DX the port less one.
  virtual void Interrupt(FossilRegisters& regs) = 0;
  // Hands every buffered byte to the device, sleeping while it takes them
  // for at most timeoutMs (-1: until it has taken them all or has gone).
  // True when nothing is left. Called before the program waits for input,
  // sleeps or exits.
  virtual bool Flush(int /*timeoutMs*/ = -1) { return true; }
  // A descriptor that becomes readable (or hangs up) when the line has
  // something to say, or -1; and how long a wait may last before the line
  // wants to be asked again (-1: no limit), for lines whose carrier changes
  // without waking a descriptor.
  virtual int WaitFd() const { return -1; }
  virtual int WaitTimeoutMs() const { return -1; }
  // Blocks (never spins) until the line may take output again or its
  // carrier may have changed, for at most timeoutMs; called while the
  // driver reports no room.
  virtual void WaitToSend(int /*timeoutMs*/) {}
  // How long, in milliseconds, the line has taken no byte of the output
  // that waits for it; 0 while it takes what it is given.
  virtual std::int64_t StalledMs() const { return 0; }
  // Gives every terminal line back the modes it had before the driver set it
  // up. Called as the program ends, whichever way.
  virtual void Release() {}
  // After an activation that failed: what was tried and why it failed, as
  // "/dev/ttyS0: Permission denied"; empty when the driver cannot tell.
  virtual std::string Failure() const { return {}; }

  // Left answering nothing by a driver that answers every call itself.
  FossilReadyAnswers Ready;
};

}  // namespace ashtrek
