#include <algorithm>
#include <limits>

#include "base/control_bytes.h"
#include "base/exit_codes.h"
#include "base/session_state.h"
#include "door/door_io.h"
#include "link/fossil.h"
#include "machine/console.h"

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

const Text kInactivityMessage = Text::Char(0x0C) + "Inactivity limit reached. Exiting door...\r\n\r\n";

// The inactivity limit of one wait: the caller is let go when no key has
// come from either side for the session's idle minutes.
class IdleWatch {
 public:
  IdleWatch()
      : limitMs_(Session.LocalMode || Session.IdleMinutes <= 0
                     ? -1
                     : static_cast<std::int64_t>(Session.IdleMinutes) * 60000) {
    Restart();
  }
  void Restart() {
    if (limitMs_ >= 0) deadline_ = ClockMonotonicMs() + limitMs_;
  }
  // How long the wait may block: -1 without a limit. When the limit is
  // reached the door says so to both sides and ends; a caller whose line
  // has taken nothing for as long has gone.
  int WaitMs() {
    if (limitMs_ < 0) return -1;
    if (DoorLineStalled()) EndProgram(kExitCarrierLost);
    const std::int64_t left = deadline_ - ClockMonotonicMs();
    if (left <= 0) {
      DoorWrite(kInactivityMessage);
      EndProgram(kExitInactive);
    }
    // One sleep to the deadline, with nothing to wake for on the way.
    return static_cast<int>(std::min<std::int64_t>(left, std::numeric_limits<int>::max()));
  }

 private:
  std::int64_t limitMs_;
  std::int64_t deadline_ = 0;
};

// The caller's line holds output it has not taken for a while.
bool OutputStuck() {
  const FossilDriver* driver = TheMachine().TheDriver;
  return !Session.LocalMode && driver && driver->StalledMs() > 0;
}

// Passes over both sides until done, blocking between passes that find
// nothing; any key restarts the inactivity limit.
template <typename Handle>
void InputLoop(bool& done, Handle&& handle) {
  IdleWatch idle;
  while (!done) {
    if (InputPass(handle)) {
      idle.Restart();
    } else if (!done) {
      if (OutputStuck()) ChargeWaitingMinute(false);
      WaitForInput(!Session.LocalMode, idle.WaitMs());
    }
  }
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
  InputLoop(done, handle);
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
    } else if (c == kBackspace) {
      if (position != 1) {
        if (echo) DoorWrite("\x08 \x08");
        --position;
      }
    } else if (c == kReturn) {
      length = static_cast<std::int16_t>(position - 1);
      DoorWrite(kLineEnd);
      done = true;
    }
  };
  InputLoop(done, handle);
  Text line;
  for (std::int16_t i = 1; i <= length && i <= 255; ++i) line.Append(buffer[i]);
  return line;
}

}  // namespace ashtrek
