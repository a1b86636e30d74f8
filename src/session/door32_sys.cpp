// DOOR32.SYS: eleven lines, the first two saying how the caller is
// connected (0 local, 1 a serial line, 2 a telnet socket) and which
// descriptor the board left open for the door.
#include <string>

#include "base/door_start.h"
#include "base/numbers.h"
#include "base/session_state.h"
#include "session/drop_formats.h"

namespace ashtrek {
namespace {

constexpr std::int32_t kCommLocal = 0;
constexpr std::int32_t kCommSerial = 1;
constexpr std::int32_t kCommTelnet = 2;

}  // namespace

void ReadDoor32Sys(TextReader& file, WordSplitter& words) {
  int errorPos = 0;
  const std::int32_t comm = TextToInt(file.ReadLine(), errorPos);
  const bool commKnown = errorPos == 0;
  const std::int32_t handle = TextToInt(file.ReadLine(), errorPos);
  const bool handleKnown = errorPos == 0 && handle >= 0;
  if (commKnown && comm == kCommLocal) {
    // Boards also say 0 for a caller on the door's standard streams: a line
    // the sysop names for the port makes it a door session on that line.
    if (!NamedLine(DriverPort(Session.ComPort))) Session.LocalMode = true;
  } else if (commKnown && comm == kCommTelnet) {
    // The caller is on a socket: without a handle the door can use there is
    // no line ("telnet:fd:" names none), never the serial port of that number.
    Session.HandedLine = "telnet:fd:" + (handleKnown ? std::to_string(handle) : std::string());
  } else if (commKnown && comm == kCommSerial) {
    // A serial line without a handle is the serial port of that number.
    if (handleKnown) Session.HandedLine = "fd:" + std::to_string(handle);
  } else {
    // A comm type the door does not know: the caller is on no line it can
    // have, unless the sysop names one.
    Session.HandedLine = "";
  }

  Session.BaudRate = DropSpeed(words, file.ReadLine());
  Session.BbsName = file.ReadLine();  // the board's software, or its name
  file.ReadLine();                    // the caller's record number
  const Text realName = file.ReadLine();
  const Text handleName = file.ReadLine();
  Session.UserName = BlankText(handleName) ? realName : handleName;
  file.ReadLine();  // the security level
  Session.MinutesLeft = DropMinutes(file.ReadLine());
  // The emulation (the output is ANSI in every case) and the node are not read.
}

}  // namespace ashtrek
