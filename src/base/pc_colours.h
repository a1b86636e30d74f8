// The PC's sixteen text colours number blue as 1 and red as 4; ANSI (and
// curses) number red as 1 and blue as 4. One table turns either order into
// the other: it swaps bits 0 and 2 of a colour 0-7.
#pragma once

#include <cstdint>

namespace ashtrek {

inline constexpr std::int16_t kAnsiToPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace ashtrek
