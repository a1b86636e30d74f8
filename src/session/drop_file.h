#pragma once

#include <string>

#include "base/text.h"

namespace ashtrek {

// Reads the board's drop file into the session record. A missing drop file
// ends the program with exit code 2 after a line on the local screen (and
// a report naming the path tried). ASHTREK_BOARD_NAME, when set and not
// empty, is the board's name whatever the file says.
void ReadDropFile();

// The drop file's path, in this order: the one the command line names;
// ASHTREK_DROPFILE when set and not empty; dorinfo1.def in the current
// directory. Any path, taken as given, its last component matched without
// regard to case.
std::string DropFileName();

// The layouts a drop file comes in, told apart by the file's name: a file
// called DOOR32.SYS or DOOR.SYS (in any case) is read in its own layout,
// every other name as a DORINFO1.DEF.
enum class DropFormat { DorInfo, Door32Sys, DoorSys };
DropFormat DropFileFormat(const std::string& path);
// The path's last component is a drop file's name, in any case:
// DORINFO<anything>.DEF, DOOR.SYS or DOOR32.SYS.
bool IsDropFileName(const std::string& path);

}  // namespace ashtrek
