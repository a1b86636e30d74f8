// Files in the current directory, names matched without regard to case.
// Every operation but the probe ends the program through the fatal
// file-error stop when it fails.
#pragma once

#include <cstdint>
#include <string>

#include "door/text.h"

namespace ashtrek {

// Error numbers of the fatal file-error stop.
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kDiskWriteError = 101;

// "Runtime error NNN at PLACE." on the local screen, then the number as
// exit code.
[[noreturn]] void FatalFileError(int number, const std::string& place);

// The probe: the named file exists and opens for reading and writing.
bool FileExists(const Text& name);
// Today's date: "Tuesday, 3/5/1996".
Text DateText();

// A text file opened for reading: byte and line reads honour the 1Ah mark.
class TextReader {
 public:
  explicit TextReader(const Text& name);  // fatal stop when it fails
  ~TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;
  // The physical end, or the next byte being 1Ah.
  bool AtEnd();
  std::uint8_t ReadByte();
  // One line up to CR (an LF right after it belongs to the line end); at
  // most 255 bytes, the rest skipped; empty past the end.
  Text ReadLine();
  void Close();

 private:
  bool Fill();
  int fd_ = -1;
  std::string name_;
  unsigned char buffer_[4096];
  std::size_t pos_ = 0, len_ = 0;
  bool eof_ = false;
};

// A text file opened for writing: created anew, or opened for appending.
class TextWriter {
 public:
  enum class Mode { Create, Append };
  TextWriter(const Text& name, Mode mode);  // fatal stop when it fails
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;
  void Write(std::string_view bytes);
  void WriteLineEnd() { Write("\r\n"); }
  void Close();

 private:
  void FlushBuffer();
  int fd_ = -1;
  std::string name_;
  std::string buffer_;
};

}  // namespace ashtrek

namespace ashtrek {

// An exclusive lock over the current directory's shared files, held for the
// object's lifetime: nodes of one board running in the same directory take
// turns. Blocks (without spinning) until the lock is had.
class DirectoryLock {
 public:
  DirectoryLock();
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace ashtrek
