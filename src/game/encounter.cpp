/*
 * Picks one encounter by a draw and plays it as a run of timed captions, the first time it comes
 * up. The scenes take the run state, though only the puma changes it; Encounter does the choosing
 * and keeps the record of what was seen.
 */
#include <cstddef>
#include <cstdint>

#include "door/door_io.h"
#include "game/caption.h"
#include "game/game.h"
#include "machine/console.h"

namespace ashtrek {

namespace scenes {

void RadiationVictim(RunState& /*run*/) {
  ShowCaption("As you stare in horror,");
  ShowCaption("a human being dressed in rotten rags stumbles towards you...");
  // Twenty characters: starts at column 30, holds 20 * 20 + 1000 = 1400 ms, then fades over 300
  // ms.
  ShowCaption("...and embraces you.");
  ShowCaption("He is lethally charged with radiation.");
  if (Draw(10) == 1) ShowCaption("He also has very bad breath.");
}

void WindStorm(RunState& /*run*/) {
  ShowCaption("A massive wind storm sweeps down the avenue...you\r\n");
  ShowCaption("and your pony dash to one side in a vain bid to find\r\n");
  ShowCaption("shelter.\r\n");
}

void ShiftingRubble(RunState& /*run*/) {
  ShowCaption("The rubble shifts beneath your feet...\r\n");
  // Added to the caption's own timing: the dimmed sentence stays up another second before the next
  // caption clears it.
  ClockDelay(1000);
  ShowCaption("You find yourself slipping down...\r\n");
  ClockDelay(1000);
  ShowCaption("...and slowly drag yourself, greatly weakened, back\r\n");
  ShowCaption("to street level...\r\n");
}

void Rattlesnake(RunState& /*run*/) {
  ShowCaption("You hear the dreadful sound of a rattlesnake...\r\n");
  ShowCaption("It strikes...\r\n");
  ClockDelay(1000);
  ShowCaption("...but at the same time you swing out at it with\r\n");
  ShowCaption("   your club...\r\n");
  ShowCaption("In the confusion, you do not know if it has bitten you...\r\n");
  ShowCaption("or whether you hit it before it could strike...\r\n");
}

void PhosphorGang(RunState& /*run*/) {
  ShowCaption("You hear the dreaded screaming of nine crazed\r\n");
  ShowCaption("members of the phosphor gang...\r\n");
  ShowCaption("They attack...and as you wheel away on your loyal\r\n");
  ShowCaption("pit pony, they throw a powdered white phosphorous bomb\r\n");
  ShowCaption("at you.\r\n");
  ShowCaption("It explodes with a fierce white glow...");
  ShowCaption("...and for a moment or two you are blinded.\r\n");
}

void MutantPuma(RunState& run) {
  ShowCaption("You hear a snarl behind you, and see a black mutant puma\r\n");
  ShowCaption("ready to leap...\r\n");
  ClockDelay(1000);
  ShowCaption("You dig your heels into your pony's sides...\r\n");
  ShowCaption("And attempt to run away from it...\r\n");
  ShowCaption("Will you succeed?\r\n");
  ClockDelay(1000);
  if (Draw(10) <= 7) {
    ShowCaption("You seem to have reached saftey.\r\n");
    return;
  }
  ShowCaption("The puma leaps...and your pony goes down...\r\n");
  ClockDelay(500);
  ShowCaption("The puma's jaw tightens around your legs as you kick\r\n");
  ShowCaption("wildly...\r\n");
  ClockDelay(500);
  ShowCaption("You suddenly realize that this is the end...\r\n");
  // Only a flag: control goes back to Encounter, which still runs its last step. The escape above
  // returns with the flag untouched.
  run.RunEnded = true;
}

}  // namespace scenes

void Encounter(RunState& run) {
  DoorWrite("\r\n\r\n");
  // Recorded before the repeat check, so it names the latest draw even when no scene plays.
  run.LastEncounter = static_cast<std::int16_t>(Draw(static_cast<int>(kEncounterCount)) + 1);
  if (run.LastEncounter < 1 || static_cast<std::size_t>(run.LastEncounter) > kEncounterCount) return;
  auto& seen = run.EncounterSeen[static_cast<std::size_t>(run.LastEncounter)];
  if (seen == 1) return;
  // The seen marks are indexed from 1 and the scene table from 0: encounter 3 marks
  // EncounterSeen[3] and calls kEncounters[2].
  seen = 1;
  kEncounters[static_cast<std::size_t>(run.LastEncounter - 1)](run);
  run.DaysToHunger = static_cast<std::int16_t>(run.DaysToHunger - 2 * Draw(1));
}

}  // namespace ashtrek
