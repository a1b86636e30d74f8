// The door's start, its session, and its end.
#pragma once

#include <string>
#include <vector>

namespace ashtrek {

// Runs one door session for the arguments of the command tail (without the
// program's name): start-up, then the main loop (the game's title menu),
// then the closing screen. Ends the program; never returns.
[[noreturn]] void DoorMain(const std::vector<std::string>& args, void (*mainLoop)());

// The arguments as start-up saw them (the drop-file reader reads the first
// and the third).
const std::vector<std::string>& CommandArguments();
// Sets them without running the door (start-up does this itself).
void SetCommandArguments(std::vector<std::string> args);

// A local session ("/L"), the sysop at the board's own keyboard: the
// session record gets its names, port 1, 19200 bit/s and 30 minutes.
void StartLocalSession();

}  // namespace ashtrek
