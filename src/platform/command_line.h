// The command tail as the door reads it: words separated by spaces or any
// other byte of value 20h and below, with no quoting. The shell has split
// the line already; an argument that still holds such bytes (a quoted
// "/L 5") is split further.
#pragma once

#include <string>
#include <vector>

namespace ashtrek::linux_platform {

std::vector<std::string> CommandTailWords(int argc, const char* const* argv);

}  // namespace ashtrek::linux_platform
