#include <cstdint>
#include <string>

#include "base/numbers.h"
#include "base/session_state.h"
#include "door/ansi_codes.h"
#include "door/files.h"
#include "game/game.h"

namespace ashtrek {

namespace {

const Text kHallFile = "survive.txt";
constexpr std::size_t kNameWidth = 30;

// The name as it goes into the file: control bytes from the drop file would
// garble the Hall when it is shown, so each becomes "?".
std::string FileSafeName(const Text& name) {
  std::string safe = name.str();
  for (char& c : safe) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b < 0x20 || b == 0x7F) c = '?';
  }
  return safe;
}

// The winner's line: the name, the fill to 30 characters, the date and the
// days.
void WriteSurvivorLine(TextWriter& hall) {
  const std::string name = FileSafeName(Session.UserName);
  hall.Write(name);
  if (name.size() < kNameWidth) hall.Write(std::string(kNameWidth - name.size(), ' '));
  hall.Write("on ");
  hall.Write(DateText());
  hall.Write(" after ");
  hall.Write(IntText(DayCount));
  hall.Write(" days.");
  hall.WriteLineEnd();
}

}  // namespace

void AddSurvivor() {
  // Every node of the board may win at the same moment, on this host or on
  // another that shares the directory: looking, creating and appending are
  // one step, so the heading is written once and no line is lost or mixed
  // with another. A first win that a kill cut short may have left its
  // hidden file behind; it goes now.
  FileLock lock(kHallFile);
  RemoveLeftovers(kHallFile);
  // A Hall that is there in any form is appended to, never made anew: one
  // that cannot be read and written, a symbolic link or a device stops the
  // win with access denied and is left as it is. A new Hall appears with
  // its heading and first line at once, or not at all.
  if (!NameTaken(kHallFile)) {
    TextWriter heading(kHallFile, TextWriter::Mode::Create);
    heading.Write(ColourCode(9));
    heading.WriteLineEnd();
    heading.Write("                          \xF9\xF9\xF9 Hall of Survivors \xF9\xF9\xF9");
    heading.WriteLineEnd();
    heading.Write(ColourCode(7));
    heading.WriteLineEnd();
    WriteSurvivorLine(heading);
    heading.Close();
    return;
  }
  TextWriter hall(kHallFile, TextWriter::Mode::Append);
  WriteSurvivorLine(hall);
  hall.Close();
}

}  // namespace ashtrek
