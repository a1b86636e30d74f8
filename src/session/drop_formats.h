// The readers of the drop-file layouts, and what they share: the speed and
// the minutes are worked out alike whatever file they come from.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/text.h"
#include "door/files.h"
#include "door/word_splitter.h"

namespace ashtrek {

// Each reads its lines from the open file into the session record.
void ReadDoor32Sys(TextReader& file, WordSplitter& words);
void ReadDoorSys(TextReader& file, WordSplitter& words);
void ReadDorInfo(TextReader& file, WordSplitter& words);

// A layout a drop file comes in: the file name that chooses it (a "*"
// stands for any text; letters match in any case), what the local screen
// shows when the drop file is missing, and its reader. A new layout is a
// row of kDropLayouts and its reader.
struct DropLayout {
  std::string_view Name;
  const char* NotFound;
  void (*Read)(TextReader& file, WordSplitter& words);
};
// Looked at in order; the last is also the layout of every other name.
inline constexpr DropLayout kDropLayouts[] = {
    {"DOOR32.SYS", "DOOR32.SYS FILE NOT FOUND!", ReadDoor32Sys},
    {"DOOR.SYS", "DOOR.SYS FILE NOT FOUND!", ReadDoorSys},
    {"DORINFO*.DEF", "DORINFO1.DEF FILE NOT FOUND!", ReadDorInfo},
};

// The line speed: the first word of the file's speed line, unless the
// command line gives a speed of its own ("0" leaves it to the file); 19200
// when the one used is no number.
std::int32_t DropSpeed(WordSplitter& words, const Text& speedLine);
// The caller's allowance from the file's minutes line (its low 16 bits);
// 30 when it is no number.
std::int16_t DropMinutes(const Text& minutesLine);
// The port line: "COM0" and then end is a local session, "COM1" or "COM2"
// and then end that port; any other text changes nothing.
void DropPort(const Text& line, std::string_view end);
// A name line that is empty or spaces only: the other name is taken.
bool BlankText(const Text& text);

}  // namespace ashtrek
