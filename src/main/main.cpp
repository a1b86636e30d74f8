// The door's entry point on Linux: the machine is the terminal the program
// was started from (or none), the system clock, and the serial line
// driver; the command tail's words go to start-up.
//
// Built with ASHTREK_DOOR_TIME_FACTOR defined, it is the end-to-end tests'
// door: the same door, its time (steady_clock.h) run that many times as
// fast as real time. The door that is installed never defines it.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "base/door_start.h"
#include "base/version.h"
#include "game/game.h"
#include "machine/machine.h"
#include "platform/command_line.h"
#include "platform/line_driver.h"
#include "platform/line_setting.h"
#include "platform/linux_platform.h"
#include "platform/steady_clock.h"
#include "session/startup.h"

namespace {

constexpr char kUsage[] =
    "Usage: ashtrek SPEED [PORT [DROPFILE]]\n"
    "       ashtrek [-D DROPFILE] [-S N | --line SETTING] [-B SPEED] [-N NODE]\n"
    "       ashtrek /L\n"
    "       ashtrek --help | --version\n"
    "\n"
    "Ashtrek is a bulletin-board door game. A board starts it for one caller, in\n"
    "the door directory (title.ans, ashtrek.ans, win.ans; the Hall of Survivors,\n"
    "survive.txt, is written there), with the caller's drop file and line.\n"
    "\n"
    "  SPEED            the line speed to set, 0 for the drop file's\n"
    "  PORT             the port, 1 for the first (the default)\n"
    "  DROPFILE         DORINFO*.DEF, DOOR.SYS or DOOR32.SYS, any path\n"
    "  -D PATH          the drop file, any name\n"
    "  -S N             the caller on socket descriptor N, plain bytes (-H N too)\n"
    "  --line SETTING   the caller's line, as ASHTREK_COM1 takes it (-C too)\n"
    "  -B SPEED         the line speed to set\n"
    "  -N NODE          the node number (not used)\n"
    "  /L, -L           a local session for the sysop: no drop file, no line\n"
    "\n"
    "Settings (the environment):\n"
    "  ASHTREK_COM1, ASHTREK_COM2, ...  the line of port 1, 2, ...: a device\n"
    "                   (/dev/ttyS0, /dev/pts/7), stdio, fd:N, tcp:HOST:PORT,\n"
    "                   telnet:fd:N or telnet:tcp:HOST:PORT (default /dev/ttyS0)\n"
    "  ASHTREK_DROPFILE the drop file when the command line names none\n"
    "                   (default DORINFO1.DEF in the current directory)\n"
    "  ASHTREK_BOARD_NAME  the board's name, whatever the drop file says\n"
    "  ASHTREK_CHARSET  the caller's terminal: cp437 (the default), utf-8 or auto\n"
    "  ASHTREK_IDLE_MINUTES  the inactivity limit, 10 by default, 0 for none\n"
    "\n"
    "Exit codes: 0 left, 1 no line, 2 no drop file or the caller hung up,\n"
    "3 time or inactivity limit, 4 too few file descriptors, 7 hung up before\n"
    "a text, 255 Ctrl-C; a file error ends with its number.\n"
    "\n"
    "The manual page: man 6 ashtrek. The sysop's guide, with the set-ups for\n"
    "boards: /usr/share/doc/ashtrek/guide.md (share/doc/ashtrek under the\n"
    "prefix of another install).\n";

// A door start whose named line (an option's or the port's setting) is the
// standard streams, or a descriptor of the same file: the local side must
// keep off them from the very first message, before the line is activated,
// unless the drop file then makes a local session.
bool CallerOnStandardStreams() {
  using namespace ashtrek;
  if (Start.What != DoorStart::Kind::Door) return false;
  const std::optional<std::string> line = NamedLine(DriverPort(Start.Port));
  if (!line) return false;
  const std::optional<linux_platform::LineSetting> setting = linux_platform::ParseLineSetting(*line);
  return setting && linux_platform::OnStandardStreams(*setting);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace ashtrek;
#ifdef ASHTREK_DOOR_TIME_FACTOR
  linux_platform::RunDoorTimeFaster(ASHTREK_DOOR_TIME_FACTOR);
#endif
  SetCommandArguments(linux_platform::CommandTailWords(argc, argv));
  if (Start.What == DoorStart::Kind::Help || Start.What == DoorStart::Kind::Version) {
    const bool help = Start.What == DoorStart::Kind::Help;
    const bool written = help ? std::fputs(kUsage, stdout) >= 0 : std::printf("ashtrek %s\n", kVersion) >= 0;
    return written && std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
  }
  linux_platform::LinuxPlatform platform;
  platform.Install(TheMachine());
  // What the caller's terminal speaks, set by the board like the line.
  const auto charset = linux_platform::ParseCharset(Settings.Charset ? Settings.Charset->c_str() : nullptr);
  platform.UseLineDriver(linux_platform::MakeLineDriver([&platform] { platform.CallerUsesStandardStreams(); },
                                                        [&platform] { platform.LineActivated(); }, charset));
  if (CallerOnStandardStreams()) platform.CallerMayUseStandardStreams();
  DoorMain(TitleMenu);
}
