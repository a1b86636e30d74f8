// The drop file a board writes for a door: twelve lines in a fixed order,
// each with a sensible value that a test changes by name, and any lines a
// board adds after them.
//
//   DropFile drop;
//   drop.Minutes = "-5";
//   WriteDropFile("DORINFO1.DEF", drop);
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace ashtrek::test {

struct DropFile {
  std::string Bbs = "The Ash Heap";
  std::string SysopFirst = "Ann";
  std::string SysopLast = "Sysop";
  std::string Port = "COM1";
  std::string Speed = "2400 BAUD,N,8,1";
  std::string Unused = " 0";
  std::string First = "JOHN";
  std::string Last = "SMITH";
  std::string Location = "Rust Town";
  std::string Graphics = "1";
  std::string Security = "30";
  std::string Minutes = "45";
  std::vector<std::string> More;  // lines after the twelfth (multi-node boards add one)

  std::vector<std::string> Lines() const {
    std::vector<std::string> lines = {Bbs,   SysopFirst, SysopLast, Port,     Speed,    Unused,
                                      First, Last,       Location,  Graphics, Security, Minutes};
    lines.insert(lines.end(), More.begin(), More.end());
    return lines;
  }
  // The lines, each ended by end (CR LF as boards write them).
  std::string Bytes(const std::string& end = "\r\n") const {
    std::string bytes;
    for (const std::string& line : Lines()) bytes += line + end;
    return bytes;
  }
};

// Writes the drop file at path, making the folders on the way, each line
// ended by end.
inline void WriteDropFile(const std::filesystem::path& path, const DropFile& drop,
                          const std::string& end = "\r\n") {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  ScratchDir::Write(path, drop.Bytes(end));
}

}  // namespace ashtrek::test
