// The door's start, its session, and its end.
#pragma once

#include <string>
#include <vector>

namespace ashtrek {

// Runs one door session for the start the command line set (below):
// start-up, then the main loop (the game's title menu), then the closing
// screen. Ends the program; never returns.
[[noreturn]] void DoorMain(void (*mainLoop)());
// The same for the arguments of the command tail (without the program's
// name).
[[noreturn]] void DoorMain(const std::vector<std::string>& args, void (*mainLoop)());

// Works the arguments of the command tail out into the door's start, and
// reads the door's settings from the environment (Start and Settings,
// base/door_start.h), once, without running the door: the entry point
// asks them where the caller's line is before the door runs.
void SetCommandArguments(const std::vector<std::string>& args);

// The session record from the door's start: nothing, a local session, or
// a door start from the drop file (which may end the program, exit code 2).
void ReadCommandLine();

// A local session ("/L"), the sysop at the board's own keyboard: the
// session record gets its names, port 1, 19200 bit/s and 30 minutes.
void StartLocalSession();

}  // namespace ashtrek
