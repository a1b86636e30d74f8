// ReadDropFile on any drop file.
//
// Input: byte 0 picks the first command-line argument from a table, the
// rest is the file, written as DORINFO1.DEF into a scratch directory that
// ASHTREK_DROPFILE points at in lower case (so the case-blind lookup takes
// part). The session record it leaves must match a reference reading of the
// same bytes, and the program must not end: the file is always there.
//
// The scratch directory is named by the drop-file variable rather than
// entered with chdir, so that libFuzzer's relative corpus and artifact
// paths keep working.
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
#include "session/drop_file.h"
#include "session/startup.h"

namespace {

using namespace ashtrek;
using namespace ashtrek::drop_reference;

SessionState Expected(std::string_view file, const std::string& firstArgument, std::int16_t comPort) {
  const std::vector<std::string> line = Lines(file, 12);
  SessionState s;
  s.ComPort = comPort;
  s.BbsName = Text(line[0]);
  if (line[3] == "COM0") s.LocalMode = true;
  if (line[3] == "COM1") s.ComPort = 1;
  if (line[3] == "COM2") s.ComPort = 2;

  s.BaudRate = Speed(line[4], firstArgument);
  // A last name that is empty or the first name again: the first alone.
  s.UserName = Text(line[7].empty() || line[7] == line[6] ? line[6] : line[6] + " " + line[7]);
  s.MinutesLeft = Minutes(line[11]);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MakeScratchDir("DORINFO1.DEF");
  unsetenv("ASHTREK_BOARD_NAME");
  const std::string asked = ScratchDir() + "/dorinfo1.def";
  setenv("ASHTREK_DROPFILE", asked.c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string& first = FirstArguments()[data[0] % FirstArguments().size()];
  const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
  WriteFile(file);

  headless::HeadlessMachine machine;
  SetCommandArguments({first});
  const std::int16_t comPort = static_cast<std::int16_t>(data[0] >> 4);
  Session.ComPort = comPort;
  ReadWithoutEnding();
  CheckSession(Expected(file, first, comPort), machine);
  return 0;
}
