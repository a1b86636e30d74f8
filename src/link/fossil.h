// The caller's serial port, reached only through the line driver.
#pragma once

#include <cstdint>

#include "base/text.h"
#include "machine/fossil_registers.h"

namespace ashtrek {

// The block every call fills; live from start to exit.
extern FossilRegisters Registers;

// Raises the interrupt on the installed driver.
void FossilInterrupt(FossilRegisters& regs);

void FossilInit(std::uint8_t port);  // ends the program unless the driver answers
void FossilSetLine(std::uint8_t port, std::int32_t speed, std::uint8_t dataBits, char parity,
                   std::uint8_t stopBits);
bool FossilCarrier(std::uint8_t port);
bool FossilCharReady(std::uint8_t port);
bool FossilCanSend(std::uint8_t port);
void FossilSendChar(std::uint8_t port, std::uint8_t byte);
void FossilSendString(std::uint8_t port, const Text& text);
std::uint8_t FossilReceiveChar(std::uint8_t port);

// The line byte of set-line: speed, parity, stop bits and data bits.
std::uint8_t FossilLineByte(std::int32_t speed, std::uint8_t dataBits, char parity,
                            std::uint8_t stopBits);

}  // namespace ashtrek
