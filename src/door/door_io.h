// Everything the caller sees and types goes through these.
#pragma once

#include <cstdint>

#include "base/control_bytes.h"
#include "base/text.h"
#include "door/files.h"

namespace ashtrek {

// Shows the text locally and sends it to the caller, charging the caller's
// minutes and watching the carrier.
void DoorWrite(const Text& text);
// The caller's line has taken no byte of the output waiting for it for the
// session's inactivity limit: the caller counts as gone.
bool DoorLineStalled();
// A wait while the caller's line holds output it will not take still costs
// the caller's minutes as writes would: a new minute of the hour costs one,
// and when none are left the door ends by the time limit (its message on
// the local screen only, unless messageShown says it is there already).
void ChargeWaitingMinute(bool messageShown);
// Waits for a key of the allowed set from either side; returns it upper-cased.
std::uint8_t DoorGetKey(const Text& allowed);
// Reads an edited line ended by Enter. EchoMode 255: no echo of typed keys.
Text DoorReadLine(std::int16_t maxLength, std::uint8_t echoMode);
// Sends a screen file from the current directory up to its first 1Ah.
void DoorShowFile(const Text& name, Links links = Links::Followed);

inline const Text kFormFeed = Text::Char(kFormFeedByte);
inline const Text kLineEnd = "\r\n";

}  // namespace ashtrek
