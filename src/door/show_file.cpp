#include "door/door_io.h"
#include "door/files.h"

namespace ashtrek {

void DoorShowFile(const Text& name, Links links) {
  if (!FileExists(name, links)) {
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
