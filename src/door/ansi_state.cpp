/*
 * Holds the single emulator record and parameter table, shared program-wide.
 */
#include "door/ansi.h"

namespace ashtrek {

AnsiState Ansi;
ParamFieldTable ParamFields;

}  // namespace ashtrek
