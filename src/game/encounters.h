// The encounters a run can meet, one row each: encounter n is row n - 1.
// A new encounter is its scene in encounter.cpp and its row here; the draw,
// the count and the run's record of seen encounters all follow the table.
#pragma once

#include <array>
#include <cstddef>

namespace ashtrek {

struct RunState;

namespace scenes {
void RadiationVictim(RunState& run);
void WindStorm(RunState& run);
void ShiftingRubble(RunState& run);
void Rattlesnake(RunState& run);
void PhosphorGang(RunState& run);
void MutantPuma(RunState& run);
}  // namespace scenes

// Plays one encounter's captions and pauses; a scene that kills the caller
// sets the run's RunEnded.
using EncounterScene = void (*)(RunState& run);

inline constexpr auto kEncounters = std::to_array<EncounterScene>({
    scenes::RadiationVictim,  // 1
    scenes::WindStorm,        // 2
    scenes::ShiftingRubble,   // 3
    scenes::Rattlesnake,      // 4
    scenes::PhosphorGang,     // 5
    scenes::MutantPuma,       // 6
});

inline constexpr std::size_t kEncounterCount = kEncounters.size();

}  // namespace ashtrek
