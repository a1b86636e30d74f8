// The game: title menu, runs, encounters, the escape and the Hall.
#pragma once

#include <array>
#include <cstdint>

#include "game/encounters.h"

namespace ashtrek {

struct RunState {
  std::uint8_t LastChoice = 0;
  bool RunEnded = false;
  std::array<std::int16_t, kEncounterCount + 1> EncounterSeen{};  // entry n for encounter n; 0 unused
  std::int16_t MilesTravelled = 0;
  std::int16_t PonyFatigue = 0;
  std::int16_t PackMiles = 0;
  std::int16_t DaysToHunger = 0;
  std::int16_t Supplies = 0;
  std::int16_t LastEncounter = 0;
};

extern std::int16_t DayCount;
extern std::int16_t StatusMinutes;

void TitleMenu();
void PlayRun();
void NewRun(RunState& run);
void Encounter(RunState& run);
void EscapeEnding();
void AddSurvivor();

}  // namespace ashtrek
