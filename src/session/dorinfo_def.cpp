// DORINFO1.DEF (any DORINFO<n>.DEF): thirteen lines, the board's name
// first, the port on the fourth, the caller's names on the seventh and
// eighth and the minutes left on the thirteenth.
#include "base/session_state.h"
#include "session/drop_formats.h"

namespace ashtrek {

void ReadDorInfo(TextReader& file, WordSplitter& words) {
  Session.BbsName = file.ReadLine();
  file.ReadLine();  // the sysop's first name
  file.ReadLine();  // the sysop's last name
  DropPort(file.ReadLine(), "");

  Session.BaudRate = DropSpeed(words, file.ReadLine());

  file.ReadLine();  // unused
  // Boards that know only a handle write it on both name lines, or leave
  // the last name empty: the name is then the handle alone.
  const Text firstName = file.ReadLine();
  const Text lastName = file.ReadLine();
  Session.UserName = lastName.empty() || lastName == firstName ? firstName : firstName + " " + lastName;
  file.ReadLine();  // the caller's location
  file.ReadLine();  // the graphics mode: the output is ANSI in every case
  file.ReadLine();  // the security level

  Session.MinutesLeft = DropMinutes(file.ReadLine());
}

}  // namespace ashtrek
