// The door's entry point on Linux: the machine is the terminal the program
// was started from (or none), the system clock, and the serial line
// driver; the command tail's words go to start-up.
#include <cstdlib>
#include <string>

#include "base/numbers.h"
#include "base/session_state.h"
#include "game/game.h"
#include "machine/machine.h"
#include "platform/command_line.h"
#include "platform/line_driver.h"
#include "platform/linux_platform.h"
#include "session/startup.h"

namespace {

// A door start whose port (from the command line) is the standard streams:
// the local side must keep off them from the very first message, before
// the line is activated, unless the drop file then makes a local session.
bool CallerOnStandardStreams(const std::vector<std::string>& args) {
  if (args.empty() || args[0] == "/L") return false;
  int port = 1;
  if (args.size() >= 2) {
    int error = 0;
    port = static_cast<std::uint8_t>(ashtrek::TextToInt(ashtrek::Text(args[1]), error));
  }
  const char* device = std::getenv(("ASHTREK_COM" + std::to_string(port)).c_str());
  return device && std::string(device) == "stdio";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace ashtrek;
  linux_platform::LinuxPlatform platform;
  platform.Install(TheMachine());
  platform.UseLineDriver(linux_platform::MakeLineDriver([&platform] { platform.CallerUsesStandardStreams(); },
                                                        [&platform] { platform.LineActivated(); },
                                                        [] { return Session.HandedLine; }));
  const std::vector<std::string> args = linux_platform::CommandTailWords(argc, argv);
  if (CallerOnStandardStreams(args)) platform.CallerMayUseStandardStreams();
  DoorMain(args, TitleMenu);
}
