// Files in the current directory, names matched without regard to case.
// Every operation but the probe ends the program through the fatal
// file-error stop when it fails.
//
// A name is looked up in the current directory: an entry spelt exactly so
// wins, else the entries that differ from it only in ASCII case (the
// smallest of them in byte order when there are several). A name that
// matches nothing stands for a new file of the name in lower case. Names
// hold no directory part: one with a slash (or a NUL byte) names nothing.
//
// A `FilePath` names a file anywhere (the drop file a board points at): its
// directory part is taken as given and only its last component is matched
// without regard to case.
//
// A file "marked read-only" is one with none of its write permission bits
// set. The probe counts it as absent, and creating or appending to it fails
// with access denied, whoever the program runs as.
#pragma once

#include <cstdint>
#include <string>

#include "base/text.h"

namespace ashtrek {

// Error numbers of the fatal file-error stop.
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kDiskWriteError = 101;

// "Runtime error NNN at PLACE." on the local screen, then the number as
// exit code. The place names the operation and the file, e.g.
// "append survive.txt".
[[noreturn]] void FatalFileError(int number, const std::string& place);

// The error number for a failed system call's errno:
//   ENOENT, ENXIO, ENODEV                      2 (file not found)
//   ENOTDIR, ENAMETOOLONG, ELOOP               3 (path not found)
//   EMFILE, ENFILE                             4 (too many open files)
//   EACCES, EPERM, EROFS, ETXTBSY, EISDIR,
//   EEXIST, EBUSY, EWOULDBLOCK                 5 (access denied)
//   ENOSPC, EDQUOT, EFBIG, EIO                 101 (disk write error)
// Anything else gives `otherwise`: the opening calls pass 5 (the file
// cannot be reached), reads, writes and closes 101 (the disk failed).
int FileErrorNumber(int err, int otherwise);

// A file named by a path as given; its last component matches without
// regard to case within its directory.
struct FilePath {
  std::string Path;
};

// The probe: the named file exists, is a regular file that is not marked
// read-only, and opens for reading and writing. Never stops the program.
bool FileExists(const Text& name);
bool FileExists(const FilePath& path);
// Today's date: "Tuesday, 3/5/1996".
Text DateText();

// A text file opened for reading: byte and line reads honour the 1Ah mark.
class TextReader {
 public:
  explicit TextReader(const Text& name);  // fatal stop when it fails
  explicit TextReader(const FilePath& path);
  ~TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;
  // The physical end, or the next byte being 1Ah.
  bool AtEnd();
  // The next byte; 1Ah at the end.
  std::uint8_t ReadByte();
  // One line up to CR (an LF right after it belongs to the line end); at
  // most 255 bytes, the rest skipped; empty past the end.
  Text ReadLine();
  void Close();

 private:
  void Open(const std::string& path);
  bool Fill();
  int fd_ = -1;
  std::string name_;
  unsigned char buffer_[16384];
  std::size_t pos_ = 0, len_ = 0;
  bool eof_ = false;
};

// A text file opened for writing: created anew, or opened for appending.
// Writes are buffered; Close writes what is left. A writer destroyed
// without Close drops its unwritten bytes.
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
  [[noreturn]] void Fail(const char* operation, int err);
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
