/*
 * Plays one run, from fresh counters to death, surrender or escape. PlayRun owns the RunState and
 * hands it by reference through each day: hunger, a possible encounter, the distances, the menu,
 * the choice and the day's end. A step that ends the run sets RunEnded and returns normally, so
 * the caller decides what still plays. A win does not come back to the menu, since WinRun ends the
 * program.
 */
#include <cstdint>

#include "base/numbers.h"
#include "base/session_state.h"
#include "door/ansi_codes.h"
#include "door/door_io.h"
#include "game/caption.h"
#include "game/game.h"
#include "machine/console.h"
#include "session/status_bar.h"

namespace ashtrek {

namespace {

// Reaching 100 exactly wins. With a start of 21 to 40 miles, a run has 60 to 79 left to cover.
constexpr std::int16_t kWinningMiles = 100;
// Fatigue of 11 is survived and 12 kills: from a rested pony, three days of running make 9 and a
// fourth makes 12.
constexpr std::int16_t kPonyLimit = 11;

// Game values are 16-bit and wrap like 16-bit registers.
void Add(std::int16_t& value, int amount) { value = static_cast<std::int16_t>(value + amount); }

// Each food find rests the pony and fills the pack.
void FindFood(RunState& run) {
  // Fatigue may drop below zero, as from 3 to -2, and the pony then has that much more in hand
  // before the limit.
  Add(run.PonyFatigue, -5);
  // Draw(1) is 0, so a find adds exactly 2.
  Add(run.Supplies, 2 + Draw(1));
}

// True when the turn was taken up by hunger.
bool HungerCrisis(RunState& run) {
  // PlayRun lowers the count just before this call. A new run's 4 becomes 3, 2 and 1, then 0 on
  // day four, which is the crisis if nothing was eaten.
  if (run.DaysToHunger > 0) return false;
  ShowCaption("Your stomache turns...");
  if (run.Supplies == 0) {
    ShowCaption("...the hunger eating away at you.");
    ShowCaption("You slump down and die.");
    ShowCaption("The dog pack sniffs the air...");
    ShowCaption("and advances rapidly...");
    run.RunEnded = true;
  } else {
    ShowCaption("...but thankfully...");
    ShowCaption("...you force yourself to eat, before it's too late...");
    Add(run.Supplies, -1);
    run.DaysToHunger = 5;
  }
  // Both outcomes use up the turn. After a forced meal the day passes without a choice, and the
  // pack does not move either.
  return true;
}

// The top of the day screen; false when the pack has caught up.
bool ShowDistances(const RunState& run) {
  DoorWrite(kFormFeed);
  DoorWrite(ColourCode(11));
  DoorWrite(Text("\r\nNumber of days elapsed: ") + IntText(DayCount) + "\r\n");
  DoorWrite(Text("You have travelled ") + IntText(run.MilesTravelled) + " miles.\r\n");
  // Being level counts as caught: 30 miles against the pack's 30 gives a lead of 0.
  const auto lead = static_cast<std::int16_t>(run.MilesTravelled - run.PackMiles);
  if (lead < 1) return false;
  DoorWrite(Text("The dog pack has covered ") + IntText(run.PackMiles) + " miles...\r\n");
  DoorWrite(Text("It is ") + IntText(lead) + " miles behind you...\r\n\r\n");
  return true;
}

// The hunger warning starts at 2, two days before HungerCrisis would take a turn.
void ShowDayMenu(const RunState& run) {
  if (run.Supplies < 2) DoorWrite(">>> You should look for supplies <<<\r\n");
  if (run.DaysToHunger < 3) DoorWrite(">>> You are getting hungry <<<\r\n\r\n");
  DoorWrite(ColourCode(1));
  DoorWrite("  Select one of the following: \r\n");
  DoorWrite(ColourCode(9));
  DoorWrite("    [1] Eat from your supplies\r\n");
  DoorWrite("    [2] Proceed cautiously\r\n");
  DoorWrite("    [3] Make a run for it\r\n");
  DoorWrite("    [4] Take a rest stop\r\n");
  DoorWrite("    [5] Search for food\r\n");
  DoorWrite("    [6] Give up\r\n");
  DoorWrite(ColourCode(1));
  DoorWrite("  Choice: ");
}

// LastChoice holds the key's character, not a number, hence the quoted cases. Whatever is chosen,
// EndOfDay follows, so even trying to eat with no food costs a day.
void CarryOut(RunState& run) {
  switch (run.LastChoice) {
    case '1':
      if (run.Supplies == 0) {
        ShowCaption("You have no food left.\r\n");
      } else {
        run.DaysToHunger = 5;
        Add(run.Supplies, -1);
      }
      break;
    case '2':
      Add(run.PonyFatigue, 2);
      // Draw(1) is 0, so caution covers 4 miles while the pack usually makes 5, losing one.
      // Running covers 6 and gains one, for 3 fatigue instead of 2.
      Add(run.MilesTravelled, 4 + 3 * Draw(1));
      break;
    case '3':
      Add(run.PonyFatigue, 3);
      Add(run.MilesTravelled, 6 + 5 * Draw(1));
      break;
    case '4':
      // Rest clears fatigue outright, including any credit below zero, but covers no ground.
      run.PonyFatigue = 0;
      ShowCaption("You and your mutant pit pony spend a few fitful hours in sleep...");
      break;
    case '5':
      ShowCaption("You search the area for uncontaminated food...");
      // One value in ten finds food. The belt remark has its own draw, made after a failed search.
      if (Draw(10) == 6) {
        ShowCaption("...and you find a small supply!");
        FindFood(run);
      } else {
        ShowCaption("...but you find none.");
        if (Draw(10) == 2) ShowCaption("Is your belt getting looser?");
      }
      break;
    case '6':
      DoorWrite(kFormFeed);
      ShowCaption("You give up.");
      if (Draw(5) == 2) ShowCaption("You looser.");
      ShowCaption("The dog pack approaches...");
      ShowCaption("and seeing that your will has been broken...");
      ShowCaption("...they quickly devour you.");
      run.RunEnded = true;
      break;
    default: break;
  }
}

// The day's end after the choice: the pony, the find or the pack.
void EndOfDay(RunState& run) {
  if (run.PonyFatigue > kPonyLimit) {
    ShowCaption("Your pony dies. You should have rested it more.");
    ShowCaption("Without it, you are unable to escape the hungry jaws of your fate...");
    run.RunEnded = true;
  }
  // On one day in twelve food turns up and the pack stands still; otherwise it gains 5 miles.
  if (Draw(12) == 6) {
    ShowCaption("You find a supply of uncontaminated food!");
    FindFood(run);
  } else {
    Add(run.PackMiles, 5 + 4 * Draw(1));
  }
}

// EscapeEnding must come first, since nothing runs after EndProgram.
[[noreturn]] void WinRun() {
  EscapeEnding();
  DoorWrite(kFormFeed);
  DoorWrite(Text("Press <ENTER> to return to ") + Session.BbsName + "...");
  DoorReadLine(0, 0);
  EndProgram(0);
}

}  // namespace

// Sets the counters of a run but leaves RunEnded to the caller. DayCount is shared with the Hall,
// so it has to be cleared here for the new run.
void NewRun(RunState& run) {
  for (std::size_t n = 1; n <= kEncounterCount; ++n) run.EncounterSeen[n] = 0;
  run.MilesTravelled = static_cast<std::int16_t>(21 + Draw(20));
  DayCount = 0;
  run.PonyFatigue = 0;
  run.PackMiles = 0;
  run.DaysToHunger = 4;
  run.Supplies = 4;
}

void PlayRun() {
  RunState run;
  DoorWrite(kFormFeed);
  DoorWrite(ColourCode(7));
  DoorWrite("Ashtrek v1.0 by Cinderfall Software\r\n");
  DoorWrite("Written by Maren Oakley and Tobias Wrenfield\r\n\r\n");
  NewRun(run);
  run.RunEnded = false;
  // Matching the two now keeps the first day from redrawing the bar; later it is redrawn when the
  // minutes differ.
  StatusMinutes = Session.MinutesLeft;

  while (!run.RunEnded) {
    if (StatusMinutes != Session.MinutesLeft) {
      ShowStatusBar();
      StatusMinutes = Session.MinutesLeft;
    }
    Add(DayCount, 1);
    Add(run.DaysToHunger, -1);
    // Goes back to the loop test, which ends the run if the caller starved and otherwise starts
    // the next day.
    if (HungerCrisis(run)) continue;

    // Values 8 and 9 pass, so two days in ten bring an encounter.
    if (Draw(10) > 7) Encounter(run);
    if (run.RunEnded) return;  // killed on the way: straight back to the menu

    if (!ShowDistances(run)) {
      ShowCaption("The dog pack has gotten you!");
      run.RunEnded = true;
      continue;
    }
    ShowDayMenu(run);
    run.LastChoice = DoorGetKey("123456");
    CarryOut(run);
    EndOfDay(run);
    // Tested after EndOfDay, so a pony that dies on the day of the hundredth mile still loses the
    // run. The pack's distance is not compared again: 96 miles plus 4 wins even if the pack also
    // reaches 100.
    if (run.MilesTravelled >= kWinningMiles && !run.RunEnded) WinRun();
    ClockDelay(500);
  }

  ShowCaption("...Of course, this is only a game...");
  if (Draw(10) == 2) ShowCaption("...or is it...");
}

}  // namespace ashtrek
