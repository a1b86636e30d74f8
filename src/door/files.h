// Files in the current directory, names matched without regard to case,
// over the machine's files (machine/files.h). Every operation but the probe
// ends the program through the fatal file-error stop when it fails.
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
//
// Screen files and the drop file may be symbolic links (sysops share art
// that way). The door's own data file is reached only as the regular file
// in the directory itself: its probe and reader take `Links::Refused`, and
// the writer never follows a link or writes anything but a regular file.
//
// Every file is looked up once and opened through what was found, and only
// when that is a regular file: no name swapped meanwhile, and no link, can
// get a FIFO or a device opened, and what is read or written is the file
// that was looked at.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/control_bytes.h"
#include "base/text.h"
#include "machine/files.h"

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
// With links refused, a symbolic link of that name is absent too.
bool FileExists(const Text& name, Links links = Links::Followed);
bool FileExists(const FilePath& path);
// Anything at all has the name in the directory: a file of any kind, a
// symbolic link (a dangling one too). Unlike the probe it says nothing of
// whether the file can be used. Never stops the program.
bool NameTaken(const Text& name);
// Why the probe counts the named file as absent when something of that
// name is there, as "/door/title.ans is there but is not writable by user
// 1000 (Permission denied)"; empty when nothing is there, or when the
// file is one the probe takes. Never stops the program.
std::string WhyNotUsable(const Text& name, Links links = Links::Followed);
// Today's date: "Tuesday, 3/5/1996".
Text DateText();

// A text file opened for reading: byte and line reads honour the 1Ah mark.
class TextReader {
 public:
  // Fatal stop when it fails.
  explicit TextReader(const Text& name, Links links = Links::Followed);
  explicit TextReader(const FilePath& path);
  ~TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;
  // The physical end, or the next byte being 1Ah.
  bool AtEnd() {
    if (pos_ == len_ && !Fill()) return true;
    return buffer_[pos_] == kEndOfFileMark;
  }
  // The next byte; 1Ah at the end.
  std::uint8_t ReadByte() { return AtEnd() ? kEndOfFileMark : buffer_[pos_++]; }
  // One line up to its end: CR LF, a CR alone or a LF alone (boards write
  // each of them); at most 255 bytes, the rest skipped; empty past the end.
  Text ReadLine();
  void Close();

 private:
  void Open(const std::string& path, Links links);
  bool Fill();
  std::unique_ptr<OpenFile> file_;
  std::string name_;
  unsigned char buffer_[16384];
  std::size_t pos_ = 0, len_ = 0;
  bool eof_ = false;
};

// A text file written whole or not at all: a new one created, or an
// existing regular file appended to. Writes are held until Close, which
// writes them at once; a writer destroyed without Close writes nothing.
//
// Create builds the file aside, in a file of no name in the same directory
// (where the file system has none, NFS, FUSE or CIFS, in a hidden file
// ".NAME-XXXXXX" of its own), and Close gives it the name once every byte
// is on the disk, then puts the directory's new name on the disk as well;
// it never replaces anything: a name already taken (by a file of any kind
// or a symbolic link) is access denied. A failure or a kill at any moment
// leaves no file of the name (a kill may leave the hidden file behind:
// RemoveLeftovers).
//
// Append opens the existing file (no symbolic link, nothing but a regular
// file, read and write access; for a door running as root, no file of more
// than one name), cuts an end-of-file mark as the file interface says, and
// at Close writes the bytes at the end the file had when it was opened, as
// the file's own record gives it, then onto the disk. Appends to a shared
// file are made under its FileLock, so that this end is still the end: a
// file shared over NFS keeps no O_APPEND. A write that fails or comes short
// cuts the file back to where the writing began, so the file gains all the
// bytes or none.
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
  void WriteAll(const char* operation);
  [[noreturn]] void Fail(const char* operation, int number);
  Mode mode_;
  std::unique_ptr<OpenFile> file_;
  std::string name_;        // as the reports name it
  std::string path_;        // where the file is, or goes
  std::int64_t start_ = 0;  // where the bytes go: an append's length before the writing
  bool writing_ = false;
  std::string buffer_;
};

}  // namespace ashtrek

namespace ashtrek {

// An exclusive lock over a shared file of the current directory, held for
// the object's lifetime: nodes of one board running in the same directory,
// on one host or on several that share it over NFS, take turns. It is a
// byte-range lock over the whole of a lock file of its own beside the file,
// its name with ".lck" for its extension ("survive.lck"), opened for
// reading and writing (a regular file of the directory, no link followed)
// and made when it is missing. A lock of the open file description where
// the system has them, else of the process. A new lock file may be read and
// written by its owner, and by the group and the others where the shared
// file lets them write (a new file's mode while there is none), by nobody
// else: nobody who may not write the file can hold the lock, not even with
// a read lock.
//
// Waits (sleeping between tries) until the lock is had, as any wait of the
// door: a Ctrl-Break, a lost carrier or an ending signal ends the program
// at once. A holder that does not let go within kLockGiveUpMs is the fatal
// file-error stop, access denied at "lock survive.lck".
inline constexpr int kLockGiveUpMs = 30000;
inline constexpr int kLockRetryMs = 50;

class FileLock {
 public:
  explicit FileLock(const Text& guarded);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  std::unique_ptr<OpenFile> file_;
};

// Removes what a door killed while it created the named file left behind:
// the hidden files it builds the file in aside where the file system has no
// unnamed ones, once they are older than a minute. Made under the file's
// lock, while no other door builds one. Never stops the program.
void RemoveLeftovers(const Text& name);

// The most descriptors the file layer holds at once: a shared file's lock,
// and a file looked up and opened through what was found.
inline constexpr int kFileDescriptorsAtOnce = 3;
// How many more descriptors the program could open now, counted up to
// `most`. Never stops the program.
int SpareDescriptors(int most);

}  // namespace ashtrek
