#include <string>

#include "door/door_io.h"
#include "door/files.h"
#include "machine/console.h"

namespace ashtrek {
namespace {

// A screen file that is there but that the door may not use is shown as
// not found; the sysop is told why (the display tells it once a session).
void TellWhyNotFound(const Text& name, Links links) {
  const std::string why = WhyNotUsable(name, links);
  if (!why.empty()) ConsoleNotice(name.str() + ": " + why + ": shown to the caller as not found");
}

}  // namespace

void DoorShowFile(const Text& name, Links links) {
  if (!FileExists(name, links)) {
    TellWhyNotFound(name, links);
    DoorWrite(Text("File ") + name + " not found.");
    return;
  }
  TextReader file(name, links);
  // Read in blocks, shown byte by byte: every byte is a write of its own,
  // so the time limit and the carrier are watched all through the file.
  while (!file.AtEnd()) DoorWrite(Text::Char(file.ReadByte()));
  file.Close();
}

}  // namespace ashtrek
