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

// The layout of the drop file at the path, told apart by the path's last
// component (drop_formats.h): the first layout whose name it matches, in
// any case; every other name is read as a DORINFO1.DEF.
struct DropLayout;
const DropLayout& DropFileLayout(const std::string& path);
// The path's last component is a drop file's name, in any case:
// DOOR32.SYS, DOOR.SYS or DORINFO<anything>.DEF.
bool IsDropFileName(const std::string& path);

}  // namespace ashtrek
