#include "base/exit_codes.h"
#include "base/session_state.h"
#include "door/ansi.h"
#include "door/door_io.h"
#include "link/fossil.h"
#include "machine/console.h"

namespace ashtrek {

namespace {

const Text kTimeLimitMessage = Text::Char(0x0C) + "Local time limit reached. Exiting door...\r\n\r\n";

// The only clock tick of the time limit: the first look in a new minute of
// the hour costs one minute, however long the pause before it.
inline bool ChargeMinute() {
  const std::int16_t minute = static_cast<std::int16_t>(ClockMinute());
  if (minute == Session.LastMinute) return false;
  Session.MinutesLeft = static_cast<std::int16_t>(Session.MinutesLeft - 1);
  Session.LastMinute = minute;
  return true;
}

// The line has no room for the text: waits for it asleep, a slice at a
// time. A caller who hangs up, or whose line takes nothing for the
// inactivity limit, has gone (exit code 2). The minutes count on as writes
// count them; when they run out the door ends by the time limit, with its
// message on the local screen only, as the caller takes nothing.
[[gnu::noinline]] void WaitForRoom(std::uint8_t port, const Text* copy) {
  FossilDriver* driver = TheMachine().TheDriver;
  do {
    if (driver) driver->WaitToSend(kSendSliceMs);
    if (!FossilCarrier(port) || DoorLineStalled()) EndProgram(kExitCarrierLost);
    ChargeWaitingMinute(copy == &kTimeLimitMessage);
  } while (!FossilCanSend(port));
}

}  // namespace

void ChargeWaitingMinute(bool messageShown) {
  ChargeMinute();
  if (Session.MinutesLeft > 0) return;
  if (!messageShown) LocalAnsiWrite(kTimeLimitMessage);
  EndProgram(kExitTimeUp);
}

bool DoorLineStalled() {
  const FossilDriver* driver = TheMachine().TheDriver;
  return !Session.LocalMode && Session.IdleMinutes > 0 && driver &&
         driver->StalledMs() >= static_cast<std::int64_t>(Session.IdleMinutes) * 60000;
}

void DoorWrite(const Text& text) {
  // What goes out: the text, or the time-limit message in its place. The
  // caller's text is never changed.
  const Text* copy = &text;

  if (ChargeMinute() && Session.MinutesLeft <= 0) copy = &kTimeLimitMessage;

  const auto port = static_cast<std::uint8_t>(Session.ComPort);
  if (!Session.LocalMode && !FossilCarrier(port)) EndProgram(kExitCarrierBeforeWrite);

  LocalAnsiWrite(*copy);

  if (!Session.LocalMode) {
    // The carrier and the room for the text, from one look at the line.
    const FossilStatusWord status = FossilStatus(port);
    if (!status.Carrier()) EndProgram(kExitCarrierLost);
    if (!status.CanSend()) WaitForRoom(port, copy);
    FossilSendString(port, *copy);
  }

  if (Session.MinutesLeft <= 0) EndProgram(kExitTimeUp);
}

}  // namespace ashtrek
