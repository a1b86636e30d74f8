#include "session/status_bar.h"

#include "machine/console.h"
#include "base/numbers.h"
#include "base/session_state.h"

namespace ashtrek {

void ShowStatusBar() {
  const int column = ConsoleColumn();
  const int row = ConsoleRow();
  ConsoleSetWindow(1, 24, 80, 25);
  ConsoleSetBackground(7);
  ConsoleSetForeground(0);
  ConsoleClear();
  Text first = Text(" Ashtrek v1.0                     ") + Session.UserName + " on " + Session.BbsName;
  ConsoleWrite(first);
  ConsoleWrite("\r\n");
  ConsoleWrite(Text(" Time left: ") + IntText(Session.MinutesLeft) + " minutes");
  ConsoleSetWindow(1, 1, 80, 23);
  ConsoleGoTo(static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row));
}

}  // namespace ashtrek
