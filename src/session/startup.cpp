#include "session/startup.h"

#include <cstdlib>

#include "base/exit_codes.h"
#include "base/numbers.h"
#include "base/session_state.h"
#include "door/ansi.h"
#include "door/door_io.h"
#include "link/fossil.h"
#include "machine/console.h"
#include "session/drop_file.h"
#include "session/status_bar.h"

namespace ashtrek {

namespace {

std::vector<std::string>& Arguments() {
  static std::vector<std::string> args;
  return args;
}

// The inactivity limit of a door session, set by the board like the line
// and the drop file: ASHTREK_IDLE_MINUTES minutes, 0 for none, the default
// when unset or not a count of minutes.
constexpr std::int32_t kDefaultIdleMinutes = 10;

std::int32_t IdleMinutesFromEnvironment() {
  const char* value = std::getenv("ASHTREK_IDLE_MINUTES");
  if (!value) return kDefaultIdleMinutes;
  int error = 0;
  const std::int32_t minutes = TextToInt(Text(value), error);
  return error != 0 || minutes < 0 ? kDefaultIdleMinutes : minutes;
}

// Reads the command line: "/L" is local mode with its defaults, no argument
// sets nothing, anything else is a door start from the drop file.
void ReadCommandLine() {
  const auto& args = Arguments();
  if (args.empty()) return;
  if (args[0] == "/L") {
    StartLocalSession();
    return;
  }
  if (args.size() >= 2) {
    int error = 0;
    Session.ComPort = static_cast<std::int16_t>(TextToInt(Text(args[1]), error));
  } else {
    Session.ComPort = 1;
  }
  ReadDropFile();
  if (!Session.LocalMode) Session.IdleMinutes = IdleMinutesFromEnvironment();
}

}  // namespace

const std::vector<std::string>& CommandArguments() { return Arguments(); }

void StartLocalSession() {
  Session.LocalMode = true;
  Session.UserName = "SYSOP";
  Session.BbsName = "Some BBS";
  Session.ComPort = 1;
  Session.BaudRate = 19200;
  Session.MinutesLeft = 30;
}

void SetCommandArguments(std::vector<std::string> args) { Arguments() = std::move(args); }

void DoorMain(const std::vector<std::string>& args, void (*mainLoop)()) {
  SetCommandArguments(args);
  AnsiReset();
  RandomSeedFromClock();
  ReadCommandLine();

  const auto port = static_cast<std::uint8_t>(Session.ComPort);
  if (!Session.LocalMode) FossilInit(port);
  FossilSetLine(port, Session.BaudRate, 8, 'N', 1);

  ConsoleClear();
  Session.LastMinute = 61;
  Session.MinutesLeft = static_cast<std::int16_t>(Session.MinutesLeft + 1);
  ShowStatusBar();

  mainLoop();

  // The closing screen.
  DoorWrite(kFormFeed);
  ConsoleSetWindow(1, 1, 80, 25);
  ConsoleSetForeground(7);
  ConsoleSetBackground(0);
  ConsoleClear();
  EndProgram(kExitNormal);
}

}  // namespace ashtrek
