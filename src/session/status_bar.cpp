#include "session/status_bar.h"

#include "base/numbers.h"
#include "base/session_state.h"
#include "machine/console.h"

namespace ashtrek {

void ShowStatusBar() {
  const int column = ConsoleColumn();
  const int row = ConsoleRow();
  ConsoleSetWindow(1, 24, 80, 25);
  ConsoleSetBackground(7);
  ConsoleSetForeground(0);
  ConsoleClear();
  // The names come from the drop file: their control bytes are shown as
  // glyphs, so a BEL does not ring at every drawing nor a CR or LF break
  // the bar.
  Text first = Text(" Ashtrek v1.0                     ") + Session.UserName + " on " + Session.BbsName;
  ConsoleWriteGlyphs(first);
  ConsoleWrite("\r\n");
  ConsoleWrite(Text(" Time left: ") + IntText(Session.MinutesLeft) + " minutes");
  ConsoleSetWindow(1, 1, 80, 23);
  ConsoleGoTo(static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row));
}

}  // namespace ashtrek
