// The door's entry point on Linux: the machine is the terminal the program
// was started from (or none), the system clock, and the serial line
// driver; the command tail's words go to start-up.
#include "door/machine.h"
#include "platform/command_line.h"
#include "platform/line_driver.h"
#include "platform/linux_platform.h"
#include "session/startup.h"

int main(int argc, char** argv) {
  using namespace ashtrek;
  linux_platform::LinuxPlatform platform;
  platform.Install(TheMachine());
  platform.AttachLineDriver(
      linux_platform::MakeLineDriver([&platform] { platform.CallerUsesStandardStreams(); }));
  DoorMain(linux_platform::CommandTailWords(argc, argv));
}
