#pragma once

#include <string>

#include "base/text.h"

namespace ashtrek {

// Reads the board's drop file into the session record. A missing drop file
// ends the program with exit code 2 after a line on the local screen.
void ReadDropFile();

// The drop file's path: ASHTREK_DROPFILE when set and not empty (any path,
// taken as given, its last component matched without regard to case), else
// dorinfo1.def in the current directory.
std::string DropFileName();

}  // namespace ashtrek
