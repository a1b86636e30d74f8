// The two kinds of escape sequence the door composes itself.
#pragma once

#include <cstdint>

#include "base/text.h"

namespace ashtrek {

// Writes the colour sequence of index 0-15 into out; any other index leaves
// out as it was.
void ColourCode(std::int16_t index, Text& out);
// Convenience: the sequence for an index in 0-15.
Text ColourCode(std::int16_t index);
// ESC [ row ; column H, both signed decimal, unclamped.
Text CursorCode(std::int16_t column, std::int16_t row);

}  // namespace ashtrek
