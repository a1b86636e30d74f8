/*
 * Shows the title screen and sends the caller to a run, the story or the Hall until 4 is chosen,
 * then says goodbye. Each branch returns to the loop, which draws the title again; a won run is
 * the exception, because it ends the program inside PlayRun.
 */
#include <cstdint>

#include "base/session_state.h"
#include "door/door_io.h"
#include "door/files.h"
#include "game/caption.h"
#include "game/game.h"

namespace ashtrek {

namespace {

// The line read is dropped; the call serves as a pause.
void WaitForEnter() { DoorReadLine(0, 0); }

void TellStory() {
  ShowCaption("The world as we know it has ended.");
  ShowCaption("Despite the years of desperate talking,");
  ShowCaption("one day the big bombs started falling.");
  ShowCaption("In the aftermath,");
  ShowCaption("there are no victors...");
  ShowCaption("...only survivors.");
  DoorShowFile("ashtrek.ans");
  DoorWrite("Press <ENTER> to continue...");
  WaitForEnter();
}

// The check and the display both refuse links, so a linked Hall gets the captions for an empty
// one.
void ShowHall() {
  ShowCaption("\xF9\xF9\xF9 Hall of Survivors \xF9\xF9\xF9");
  // The Hall is shown only as the regular file in the door directory: a
  // symbolic link there might lead to any file on the machine.
  if (FileExists("survive.txt", Links::Refused)) {
    DoorWrite(kFormFeed);
    DoorShowFile("survive.txt", Links::Refused);
    DoorWrite("Press <ENTER> to continue...");
    WaitForEnter();
  } else {
    ShowCaption("Alas...");
    ShowCaption("...so far, nobody has survived the run.");
  }
}

}  // namespace

// The body runs before the test, so the title is shown at least once. Key 4 falls to the default
// case and ends the loop.
void TitleMenu() {
  ShowCaption("\xF9\xF9\xF9 The Ashtrek \xF9\xF9\xF9");
  std::uint8_t choice = 0;
  do {
    DoorShowFile("title.ans");
    DoorWrite("                         Choice:");
    choice = DoorGetKey("1234");
    switch (choice) {
      case '1': PlayRun(); break;
      case '2': TellStory(); break;
      case '3': ShowHall(); break;
      default: break;
    }
  } while (choice != '4');

  DoorWrite(kFormFeed);
  DoorWrite("...Lucky for you, you're really not in the game, and you can\r\n");
  DoorWrite(Text("return to ") + Session.BbsName + " by pressing <ENTER>...");
  WaitForEnter();
  ShowCaption(Text("\xF9\xF9\xF9 Returning to ") + Session.BbsName + " \xF9\xF9\xF9");
  DoorWrite(kFormFeed);
}

}  // namespace ashtrek
