#include "base/exit_codes.h"
#include "base/session_state.h"
#include "door/ansi.h"
#include "door/door_io.h"
#include "link/fossil.h"
#include "machine/console.h"

namespace ashtrek {

namespace {

const Text kTimeLimitMessage = Text::Char(0x0C) + "Local time limit reached. Exiting door...\r\n\r\n";

}  // namespace

void DoorWrite(const Text& text) {
  // What goes out: the text, or the time-limit message in its place. The
  // caller's text is never changed.
  const Text* copy = &text;
  Machine& machine = TheMachine();

  // The only clock tick of the time limit: the first write in a new minute
  // of the hour costs one minute, however long the pause before it.
  const std::int16_t minute = static_cast<std::int16_t>(ClockMinute());
  if (minute != Session.LastMinute) {
    Session.MinutesLeft = static_cast<std::int16_t>(Session.MinutesLeft - 1);
    Session.LastMinute = minute;
    if (Session.MinutesLeft <= 0) copy = &kTimeLimitMessage;
  }

  const auto port = static_cast<std::uint8_t>(Session.ComPort);
  if (!Session.LocalMode && !FossilCarrier(port)) EndProgram(kExitCarrierBeforeWrite);

  LocalAnsiWrite(*copy);

  if (!Session.LocalMode) {
    if (!FossilCarrier(port)) EndProgram(kExitCarrierLost);
    // Wait for room in the driver, blocking between passes; a caller who
    // hangs up meanwhile ends the door instead of leaving it stuck here.
    while (!FossilCanSend(port)) {
      if (!FossilCarrier(port)) EndProgram(kExitCarrierLost);
      if (machine.TheDriver) machine.TheDriver->WaitToSend();
    }
    FossilSendString(port, *copy);
  }

  if (Session.MinutesLeft <= 0) EndProgram(kExitTimeUp);
}

}  // namespace ashtrek
