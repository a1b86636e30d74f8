#include "machine/console.h"
#include "door/door_io.h"
#include "link/fossil.h"
#include "base/exit_codes.h"
#include "base/session_state.h"

namespace ashtrek {

namespace {

// One pass over both sides: a byte from the caller, the carrier, a key from
// the local keyboard. Each character found goes to handle. Returns whether
// the pass found anything at all, so the caller can block when it did not.
template <typename Handle>
bool InputPass(Handle&& handle) {
  bool found = false;
  const auto port = static_cast<std::uint8_t>(Session.ComPort);
  if (!Session.LocalMode) {
    if (FossilCharReady(port)) {
      found = true;
      handle(FossilReceiveChar(port));
    }
    if (!FossilCarrier(port)) EndProgram(kExitCarrierLost);
  }
  if (ConsoleKeyWaiting()) {
    found = true;
    std::uint8_t key = ConsoleReadKey();
    if (key != 0) {
      handle(key);
    } else {
      ConsoleReadKey();  // the scan code of an extended key; both are dropped
    }
  }
  return found;
}

}  // namespace

std::uint8_t DoorGetKey(const Text& allowed) {
  const Text set = allowed;
  bool done = false;
  std::uint8_t result = 0;
  auto handle = [&](std::uint8_t c) {
    const std::uint8_t up = UpCase(c);
    for (std::size_t i = 0; i < set.size(); ++i) {
      if (up == UpCase(set[i])) {
        result = up;
        done = true;
      }
    }
  };
  while (!done) {
    if (!InputPass(handle) && !done) WaitForInput(!Session.LocalMode);
  }
  return result;
}

Text DoorReadLine(std::int16_t maxLength, std::uint8_t echoMode) {
  std::uint8_t buffer[256] = {};
  std::int16_t position = 1;
  std::int16_t length = 0;
  bool done = false;
  const bool echo = echoMode != 255;
  auto handle = [&](std::uint8_t c) {
    if (c >= 32) {
      if (position <= maxLength) {
        if (position >= 1 && position <= 255) buffer[position] = c;
        if (echo) DoorWrite(Text::Char(c));
        ++position;
      }
    } else if (c == 8) {
      if (position != 1) {
        if (echo) DoorWrite("\x08 \x08");
        --position;
      }
    } else if (c == 13) {
      length = static_cast<std::int16_t>(position - 1);
      DoorWrite(kLineEnd);
      done = true;
    }
  };
  while (!done) {
    if (!InputPass(handle) && !done) WaitForInput(!Session.LocalMode);
  }
  Text line;
  for (std::int16_t i = 1; i <= length && i <= 255; ++i) line.Append(buffer[i]);
  return line;
}

}  // namespace ashtrek
