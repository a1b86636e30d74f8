// DOOR.SYS: 52 lines (31 from older boards), the port on the first line,
// the caller's full name on the tenth and alias on the thirty-sixth. It
// names no board.
#include "base/session_state.h"
#include "session/drop_formats.h"

namespace ashtrek {
namespace {

// Reads lines up to and including line `to`, the next to read being *at.
Text LineAt(TextReader& file, int& at, int to) {
  Text line;
  while (at <= to) {
    line = file.ReadLine();
    ++at;
  }
  return line;
}

}  // namespace

void ReadDoorSys(TextReader& file, WordSplitter& words) {
  int at = 1;
  DropPort(LineAt(file, at, 1), ":");
  // Line 5 is the rate the port runs at (line 2 the caller's connection).
  Session.BaudRate = DropSpeed(words, LineAt(file, at, 5));
  Session.BbsName = "the board";
  const Text fullName = LineAt(file, at, 10);
  Session.MinutesLeft = DropMinutes(LineAt(file, at, 19));
  const Text alias = LineAt(file, at, 36);
  Session.UserName = BlankText(alias) ? fullName : alias;
}

}  // namespace ashtrek
