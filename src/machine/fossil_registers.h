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

// A flag that is never up: the alarm of answers that have none.
inline constexpr std::sig_atomic_t kNoAlarm = 0;

// Answers a driver keeps ready for the three calls that every byte of
// output and input makes on its active port: status (03h), transmit (01h)
// and receive (02h). The interrupt calls ask these first, so that those calls
// are answered without entering the driver while nothing has changed; any
// call they cannot answer goes to the driver as usual.
//
// The contract between the driver and these answers:
//
// - Who owns the buffers. The driver does. Queue, Queued, Received, Taken
//   and Arrived point into the buffers and counters of the driver's active
//   line (its transmit queue and how full it is, its receive buffer and how
//   far it has been taken and filled); the answers own nothing and free
//   nothing. A transmit answered here adds the byte to the driver's queue,
//   a receive takes a byte from the driver's buffer, exactly as the driver
//   would have done.
//
// - When the pointers are valid. From the moment the driver fills these
//   answers until it next runs. The driver fills them (or turns them off)
//   before it returns from every call that can change its line: each
//   interrupt it answers itself, Flush and WaitToSend. Between those calls
//   only the answers here touch the buffers, and the buffers do not move:
//   they are fixed arrays that live as long as the driver. Queued, Taken
//   and Arrived can be read at any time, even with the answers turned off:
//   before the driver first fills them they point to an empty count of the
//   answers' own, and after that into buffers that outlive every call; so
//   the port, the calls left, the alarm and the room are one test.
//
// - What turns the fast path off, sending every call to the driver:
//   Dx is kNoPort (the driver's choice: no active line, a lost carrier,
//   a device not looked at lately, output partly written); the call is for
//   another port, or another function; CallsLeft has run down to 0 (the
//   driver wants to look at its device again; status calls count down, as
//   they do in the driver); the Alarm flag is up (a signal, such as a
//   hang-up, that the driver must see at once); the
//   queue holds Limit bytes or more (the driver decides about room); a
//   receive would take the last byte received, or there is none (the
//   driver hands that one over itself, so that the status word's data bit
//   stays true and a flood is paced).
struct FossilReadyAnswers {
  static constexpr std::uint8_t kStatus = 0x03;
  static constexpr std::uint8_t kTransmit = 0x01;
  static constexpr std::uint8_t kReceive = 0x02;
  static constexpr std::uint16_t kTransmitterEmpty = 0x4000;  // AH bit 6

  // A Dx no call can have (a call's DX has 16 bits): no port is answered.
  static constexpr std::uint32_t kNoPort = 0x10000;

  // The port (less one) whose calls are answered here.
  std::uint32_t Dx = kNoPort;
  // The status word (AX) answered while bytes are queued; with the queue
  // empty kTransmitterEmpty is added. Transmit answers it too.
  std::uint16_t Status = 0;
  // The transmit queue and how many bytes it holds.
  std::uint8_t* Queue = nullptr;
  std::size_t* Queued = &noQueue_;
  // Calls are answered here only while the queue holds fewer bytes.
  std::size_t Limit = 0;
  // The bytes received and not yet taken: Received[*Taken] up to
  // Received[*Arrived].
  const std::uint8_t* Received = nullptr;
  std::size_t* Taken = &noQueue_;
  const std::size_t* Arrived = &noQueue_;
  // How many more status calls are answered here before the driver's next
  // look at its line.
  int CallsLeft = 0;
  // While this flag is up, every call goes to the driver.
  const volatile std::sig_atomic_t* Alarm = &kNoAlarm;

  // Answers the call in the block when it can; false leaves it untouched.
  // Only AH, AL and DX are read, and only AX is written.
  bool Answer(FossilRegisters& regs) {
    const std::size_t queued = *Queued;
    const std::uint8_t function = regs.AH();
    // The port, the calls left, the alarm and the room in one test.
    if (((regs.DX ^ Dx) | static_cast<std::uint32_t>(CallsLeft <= 0) |
         static_cast<std::uint32_t>(*Alarm != 0) | static_cast<std::uint32_t>(queued >= Limit)) != 0)
      return false;
    if (function == kTransmit) {
      Queue[queued] = regs.AL();
      *Queued = queued + 1;
      regs.AX = Status;
      return true;
    }
    if (function == kStatus) {
      regs.AX = queued == 0 ? static_cast<std::uint16_t>(Status | kTransmitterEmpty) : Status;
      --CallsLeft;
      return true;
    }
    if (function != kReceive) return false;
    const std::size_t taken = *Taken;
    if (taken + 1 >= *Arrived) return false;
    regs.AX = Received[taken];
    *Taken = taken + 1;
    return true;
  }

 private:
  // What answers not yet filled point to (Limit 0 refuses every call).
  static inline std::size_t noQueue_ = 0;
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

  // The answers kept ready for the calls of every byte (see above). A
  // driver that answers every call itself leaves Dx at kNoPort.
  FossilReadyAnswers Ready;
};

}  // namespace ashtrek
