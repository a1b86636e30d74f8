/*
 * Plays the winning scene and its credits in one straight pass. WinRun calls it once the run is
 * won, while DayCount still holds that run's days, because the Hall line written midway takes its
 * count from there and its name from Session.
 */
#include "base/session_state.h"
#include "door/door_io.h"
#include "game/caption.h"
#include "game/game.h"
#include "machine/console.h"

namespace ashtrek {

void EscapeEnding() {
  DoorWrite(kFormFeed);
  ShowCaption("...As you look ahead...");
  ShowCaption("...a sudden joy overcomes you...");
  ShowCaption("...you've reached the edge of the city alive...");
  DoorShowFile("win.ans");
  ClockDelay(5000);
  ShowCaption("You run into the sunset, your pony beside you...");
  ShowCaption("...but as you leave...");
  ShowCaption("...you stop to scratch out your name...");
  ShowCaption(Session.UserName);
  ShowCaption("...on the side of a large, oddly placed slab of rock.");
  // The Hall line goes in before the credits, so a stop during them comes too late to lose it.
  AddSurvivor();
  ShowCaption("THE END");
  ClockDelay(1000);

  ShowCaption("PROGAMMER");
  ShowCaption("Maren Oakley");
  ShowCaption("ORIGINAL CONCEPT");
  ShowCaption("Tobias Wrenfield");
  ShowCaption("Ida Castellane");
  ShowCaption("BETA TESTERS");
  ShowCaption("Rufus Penhallow");
  ShowCaption("Greta Vollmer");
  ShowCaption("Desmond Ashby");
  ShowCaption("\xF9\xF9\xF9");
}

}  // namespace ashtrek
