// The door's entry point on Linux: the machine is the terminal the program
// was started from (or none), the system clock, and the serial line
// driver; the command tail's words go to start-up.
#include <cstdlib>
#include <optional>
#include <string>

#include "base/door_start.h"
#include "game/game.h"
#include "machine/machine.h"
#include "platform/command_line.h"
#include "platform/line_driver.h"
#include "platform/line_setting.h"
#include "platform/linux_platform.h"
#include "session/startup.h"

namespace {

// A door start whose named line (an option's or the port's setting) is the
// standard streams, or a descriptor of the same file: the local side must
// keep off them from the very first message, before the line is activated,
// unless the drop file then makes a local session.
bool CallerOnStandardStreams() {
  using namespace ashtrek;
  if (Start.What != DoorStart::Kind::Door) return false;
  const std::optional<std::string> line = NamedLine(static_cast<std::uint8_t>(Start.Port));
  if (!line) return false;
  const std::optional<linux_platform::LineSetting> setting = linux_platform::ParseLineSetting(*line);
  return setting && linux_platform::OnStandardStreams(*setting);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace ashtrek;
  linux_platform::LinuxPlatform platform;
  platform.Install(TheMachine());
  // What the caller's terminal speaks, set by the board like the line.
  const auto charset = linux_platform::ParseCharset(std::getenv("ASHTREK_CHARSET"));
  platform.UseLineDriver(linux_platform::MakeLineDriver([&platform] { platform.CallerUsesStandardStreams(); },
                                                        [&platform] { platform.LineActivated(); }, charset));
  SetCommandArguments(linux_platform::CommandTailWords(argc, argv));
  if (CallerOnStandardStreams()) platform.CallerMayUseStandardStreams();
  DoorMain(TitleMenu);
}
