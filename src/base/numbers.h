// Number texts shared by every subsystem.
#pragma once

#include <cstdint>

#include "base/text.h"

namespace ashtrek {

// The decimal text of a signed 16-bit value: a minus sign when negative,
// no plus sign, no leading zeros or spaces.
Text IntText(std::int16_t value);

// Converts a text to a signed 32-bit integer. Leading blanks (20h only) are
// passed over, then an optional sign, then "$" and hex digits or decimal
// digits to the end of the text. errorPos is 0 on success, else the 1-based
// position of the fault (one past the end for a missing number); the value
// is then 0.
std::int32_t TextToInt(const Text& text, int& errorPos);

}  // namespace ashtrek
