/*
 * Opens the caller's serial line through the driver and sets its speed and format. Requests go
 * through Call, which clears and refills the shared Registers, so an answer must be read before
 * the next call. FossilInit comes first: it returns if the driver gave its signature and otherwise
 * ends the program.
 */
#include "link/fossil.h"

#include <string>

#include "base/exit_codes.h"
#include "machine/console.h"
#include "machine/machine.h"

namespace ashtrek {

FossilRegisters Registers;

using fossil_call::Call;

// With no driver installed, AX keeps the request itself and fails the signature test like a wrong
// answer.
void FossilInit(std::uint8_t port) {
  Call(0x04, port);
  if (Registers.AX == kFossilSignature) return;
  ConsoleWrite("\r\n");
  ConsoleWrite(Text::Char(0x04) + " Fossil driver is not loaded.");
  ConsoleWrite("\r\n");
  const std::string number = std::to_string(port);
  ConsoleReport("Fossil driver is not loaded. (port " + number + ")");
  if (port == 0) {
    ConsoleHint("no line for port 0: the start names no port (see ashtrek --help and ashtrek(6))");
  } else {
    // The driver may be null here; the hint then leaves out the reason.
    const FossilDriver* driver = TheMachine().TheDriver;
    const std::string tried = driver ? driver->Failure() : std::string();
    ConsoleHint("no line for port " + number + (tried.empty() ? "" : ": " + tried) + " (set ASHTREK_COM" +
                number + "; see ashtrek(6))");
  }
  EndProgram(kExitNoDriver);
}

// Speed fills the top three bits, and the rest are added below: 2400 with 8 data bits, no parity
// and one stop bit gives 0xA0 | 0x03 = 0xA3.
std::uint8_t FossilLineByte(std::int32_t speed, std::uint8_t dataBits, char parity, std::uint8_t stopBits) {
  std::uint8_t line = 0;
  if (speed == 38400) {
    line = 0x20;
  } else {
    // The cast keeps the low 16 bits, so 115200 is compared as 49664 and takes the default.
    switch (static_cast<std::uint16_t>(speed)) {
      case 100: line = 0x00; break;
      case 150: line = 0x20; break;
      case 300: line = 0x40; break;
      case 600: line = 0x60; break;
      case 1200: line = 0x80; break;
      case 2400: line = 0xA0; break;
      case 4800: line = 0xC0; break;
      case 9600: line = 0xE0; break;
      default: line = 0x00; break;  // 19200 and anything else
    }
  }
  switch (dataBits) {
    case 6: line |= 0x01; break;
    case 7: line |= 0x02; break;
    case 8: line |= 0x03; break;
    default: break;
  }
  switch (parity) {
    case 'O':
    case 'o': line |= 0x08; break;
    case 'E':
    case 'e': line |= 0x18; break;
    default: break;
  }
  if (stopBits == 2) line |= 0x04;
  return line;
}

void FossilSetLine(std::uint8_t port, std::int32_t speed, std::uint8_t dataBits, char parity,
                   std::uint8_t stopBits) {
  Call(0x00, port, FossilLineByte(speed, dataBits, parity, stopBits));
}

}  // namespace ashtrek
