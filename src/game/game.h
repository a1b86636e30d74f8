// The game: title menu, runs, encounters, the escape and the Hall.
#pragma once

#include <array>
#include <cstdint>

namespace ashtrek {

struct RunState {
  std::uint8_t LastChoice = 0;
  bool RunEnded = false;
  std::array<std::int16_t, 7> EncounterSeen{};  // entries 1 to 6 are used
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
