#pragma once

#include "door/text.h"

namespace ashtrek {

// Reads the board's drop file into the session record.
void ReadDropFile();

// The drop file's name: ASHTREK_DROPFILE when set, else dorinfo1.def in the
// current directory.
Text DropFileName();

}  // namespace ashtrek
