/*
 * Holds the day and minute counters, which outlast any single RunState.
 */
#include "game/game.h"

namespace ashtrek {

std::int16_t DayCount = 0;
std::int16_t StatusMinutes = 0;

}  // namespace ashtrek
