// ReadDropFile on any DOOR32.SYS or DOOR.SYS.
//
// Input: byte 0 picks the first command-line argument from a table (its
// low four bits), the layout (bit 4: DOOR.SYS, else DOOR32.SYS) and the
// port the command line gave (bits 5-7); the rest is the file, written in
// upper case into a scratch directory that ASHTREK_DROPFILE names in lower
// case. Ports 1 and 2 have a setting (ASHTREK_COM1, ASHTREK_COM2), the
// others none. The session record it leaves must match a reference reading of the
// same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/session_state.h"
#include "check.h"
#include "drop_reference.h"
#include "headless_machine.h"
#include "reference.h"
#include "session/drop_file.h"
#include "session/startup.h"

namespace {

using namespace ashtrek;
using namespace ashtrek::drop_reference;

bool Blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// A number as a whole line, or nothing.
bool Number(const std::string& line, std::int32_t& value) {
  const reference::Converted c = reference::TextToInt(line);
  value = c.Value;
  return c.ErrorPos == 0;
}

SessionState ExpectedDoor32(std::string_view file, const std::string& first, std::int16_t comPort) {
  const std::vector<std::string> line = Lines(file, 9);
  SessionState s;
  s.ComPort = comPort;
  std::int32_t comm = 0, handle = 0;
  const bool commKnown = Number(line[0], comm);
  const bool handleKnown = Number(line[1], handle) && handle >= 0;
  // Comm type 0 is a local session unless the port has a setting.
  const std::string setting = "ASHTREK_COM" + std::to_string(static_cast<std::uint8_t>(comPort));
  if (commKnown && comm == 0) s.LocalMode = std::getenv(setting.c_str()) == nullptr;
  if (commKnown && handleKnown && comm == 1) s.HandedLine = "fd:" + std::to_string(handle);
  // A socket without a usable handle names no line at all: "telnet:fd:" alone.
  if (commKnown && comm == 2) s.HandedLine = "telnet:fd:" + (handleKnown ? std::to_string(handle) : "");
  // Nor does a comm type the door does not know.
  if (!commKnown || comm < 0 || comm > 2) s.HandedLine = "";
  s.BaudRate = Speed(line[2], first);
  s.BbsName = Text(line[3]);
  s.UserName = Text(Blank(line[6]) ? line[5] : line[6]);
  s.MinutesLeft = Minutes(line[8]);
  return s;
}

SessionState ExpectedDoorSys(std::string_view file, const std::string& first, std::int16_t comPort) {
  const std::vector<std::string> line = Lines(file, 36);
  SessionState s;
  s.ComPort = comPort;
  if (line[0] == "COM0:") s.LocalMode = true;
  if (line[0] == "COM1:") s.ComPort = 1;
  if (line[0] == "COM2:") s.ComPort = 2;
  s.BaudRate = Speed(line[4], first);
  s.BbsName = "the board";
  s.UserName = Text(Blank(line[35]) ? line[9] : line[35]);
  s.MinutesLeft = Minutes(line[18]);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MakeScratchDir("DOOR32.SYS");
  unsetenv("ASHTREK_BOARD_NAME");
  setenv("ASHTREK_COM1", "stdio", 1);
  setenv("ASHTREK_COM2", "fd:5", 1);
  for (int port = 0; port < 8; ++port)
    if (port != 1 && port != 2) unsetenv(("ASHTREK_COM" + std::to_string(port)).c_str());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string& first = FirstArguments()[(data[0] & 0x0F) % FirstArguments().size()];
  const bool doorSys = (data[0] & 0x10) != 0;
  const auto comPort = static_cast<std::int16_t>(data[0] >> 5);
  const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
  FilePathName() = ScratchDir() + (doorSys ? "/DOOR.SYS" : "/DOOR32.SYS");
  WriteFile(file);
  const std::string asked = ScratchDir() + (doorSys ? "/door.sys" : "/door32.sys");
  setenv("ASHTREK_DROPFILE", asked.c_str(), 1);

  headless::HeadlessMachine machine;
  SetCommandArguments({first});
  Session.ComPort = comPort;
  ReadWithoutEnding();
  CheckSession(doorSys ? ExpectedDoorSys(file, first, comPort) : ExpectedDoor32(file, first, comPort),
               machine);
  return 0;
}
