#include "session/startup.h"

#include <cstdlib>
#include <string>

#include "base/door_start.h"
#include "base/exit_codes.h"
#include "base/session_state.h"
#include "door/ansi.h"
#include "door/door_io.h"
#include "door/files.h"
#include "link/fossil.h"
#include "machine/console.h"
#include "session/command_line.h"
#include "session/drop_file.h"
#include "session/status_bar.h"

namespace ashtrek {

namespace {

// The files the door opens while the caller plays need descriptors to
// spare, a win's Hall above all: with too few the door says so at once and
// ends, before anything is played, rather than lose a winner's line at the
// end of the run. Asked at the start and again once the line and the local
// screen have theirs.
void CheckSpareDescriptors() {
  const int spare = SpareDescriptors(kFileDescriptorsAtOnce);
  if (spare >= kFileDescriptorsAtOnce) return;
  const std::string line =
      "Too few file descriptors for the door: " + std::to_string(kFileDescriptorsAtOnce) + " needed, " +
      std::to_string(spare) + " free (ulimit -n).";
  ConsoleWrite("\r\n");
  ConsoleWrite(Text(line));
  ConsoleWrite("\r\n");
  ConsoleReport(line);
  EndProgram(kTooManyOpenFiles);
}

}  // namespace

void ReadCommandLine() {
  switch (Start.What) {
    case DoorStart::Kind::Nothing:
    case DoorStart::Kind::Help:
    case DoorStart::Kind::Version: return;  // the entry point answers these
    case DoorStart::Kind::Local: StartLocalSession(); return;
    case DoorStart::Kind::Door: break;
  }
  Session.ComPort = Start.Port;
  ReadDropFile();
  if (!Session.LocalMode) Session.IdleMinutes = Settings.IdleMinutes;
}

void StartLocalSession() {
  Session.LocalMode = true;
  Session.UserName = "SYSOP";
  Session.BbsName = "Some BBS";
  Session.ComPort = 1;
  Session.BaudRate = 19200;
  Session.MinutesLeft = 30;
}

void SetCommandArguments(const std::vector<std::string>& args) {
  Start = ReadDoorStart(args);
  Settings = ReadDoorSettings();
}

void DoorMain(const std::vector<std::string>& args, void (*mainLoop)()) {
  SetCommandArguments(args);
  DoorMain(mainLoop);
}

void DoorMain(void (*mainLoop)()) {
  AnsiReset();
  RandomSeedFromClock();
  CheckSpareDescriptors();
  ReadCommandLine();

  const std::uint8_t port = DriverPort(Session.ComPort);
  if (!Session.LocalMode) FossilInit(port);
  FossilSetLine(port, Session.BaudRate, 8, 'N', 1);

  ConsoleClear();
  Session.LastMinute = 61;
  Session.MinutesLeft = static_cast<std::int16_t>(Session.MinutesLeft + 1);
  ShowStatusBar();
  CheckSpareDescriptors();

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
