// The caller's serial port, reached only through the line driver.
#pragma once

#include <cstdint>

#include "base/text.h"
#include "machine/fossil_registers.h"
#include "machine/machine.h"

namespace ashtrek {

// The block every call fills; live from start to exit.
extern FossilRegisters Registers;

// Raises the interrupt on the installed driver: answered from what the
// driver keeps ready when it can, else by the driver itself.
inline void FossilInterrupt(FossilRegisters& regs) {
  FossilDriver* driver = TheMachine().TheDriver;
  if (driver && !driver->Ready.Answer(regs)) driver->Interrupt(regs);
}

namespace fossil_call {

// Every call the driver answers starts from a cleared block: function in
// AH, input in AL, the port less one (in 16 bits) in DX. Output makes three
// calls a byte, so the calls are made where they are written, and the
// ready answers (which read AH, AL and DX alone, and write AX alone) are
// asked before the rest of the block is cleared for the driver.
inline void Call(std::uint8_t function, std::uint8_t port, std::uint8_t input = 0) {
  FossilDriver* driver = TheMachine().TheDriver;
  Registers.AX = static_cast<std::uint16_t>(function << 8 | input);
  Registers.DX = static_cast<std::uint16_t>(port - 1);
  if (driver && driver->Ready.Answer(Registers)) return;
  const std::uint16_t ax = Registers.AX, dx = Registers.DX;
  Registers = FossilRegisters{};
  Registers.AX = ax;
  Registers.DX = dx;
  if (driver) driver->Interrupt(Registers);
}

}  // namespace fossil_call

void FossilInit(std::uint8_t port);  // ends the program unless the driver answers
void FossilSetLine(std::uint8_t port, std::int32_t speed, std::uint8_t dataBits, char parity,
                   std::uint8_t stopBits);

// The status word (03h): AL holds the carrier bit, AH the data-ready and
// room-to-send bits; one call answers all of them.
struct FossilStatusWord {
  std::uint16_t AX = 0;
  bool Carrier() const { return (AX & 0x0080) != 0; }
  bool CharReady() const { return (AX & 0x0100) != 0; }
  bool CanSend() const { return (AX & 0x2000) != 0; }
};

inline FossilStatusWord FossilStatus(std::uint8_t port) {
  fossil_call::Call(0x03, port);
  return {Registers.AX};
}

inline bool FossilCarrier(std::uint8_t port) { return FossilStatus(port).Carrier(); }
inline bool FossilCharReady(std::uint8_t port) { return FossilStatus(port).CharReady(); }
inline bool FossilCanSend(std::uint8_t port) { return FossilStatus(port).CanSend(); }
inline void FossilSendChar(std::uint8_t port, std::uint8_t byte) { fossil_call::Call(0x01, port, byte); }

inline void FossilSendString(std::uint8_t port, const Text& text) {
  for (std::size_t i = 0; i < text.size(); ++i) FossilSendChar(port, text[i]);
}

inline std::uint8_t FossilReceiveChar(std::uint8_t port) {
  fossil_call::Call(0x02, port);
  return Registers.AL();
}

// The line byte of set-line: speed, parity, stop bits and data bits.
std::uint8_t FossilLineByte(std::int32_t speed, std::uint8_t dataBits, char parity, std::uint8_t stopBits);

}  // namespace ashtrek
