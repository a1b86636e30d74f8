// The machine's files: what the door's file layer needs of the system, and
// no more. Names are paths as the system takes them (the door matches them
// without regard to case before it asks); every call answers 0 when it
// worked, else the system's error number (an errno value), and never ends
// the program: the door decides what a failure means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ashtrek {

// Whether a symbolic link may stand for the file.
enum class Links { Followed, Refused };
// What a file is opened for.
enum class FileAccess { Read, ReadWrite };

// What a look at a name found: the thing itself, a symbolic link as the
// link.
struct FileFacts {
  bool Regular = false;
  unsigned Mode = 0;        // the permission bits (07777)
  std::int64_t Size = 0;    // in bytes
  std::uint64_t Names = 1;  // hard links to it
  std::int64_t AgeS = 0;    // seconds since it was last written
};

// A file that is open. Destroying it lets it go: closed, its lock released,
// a new file never named removed.
class OpenFile {
 public:
  virtual ~OpenFile() = default;
  // Up to `size` bytes from where the last read ended into `into`; `got`
  // is 0 at the end.
  virtual int Read(unsigned char* into, std::size_t size, std::size_t& got) = 0;
  // The same at an offset; `got` comes short only at the end.
  virtual int ReadAt(unsigned char* into, std::size_t size, std::int64_t at, std::size_t& got) = 0;
  // Every byte at the offset, in as few writes as the system takes: a
  // short write is followed by the write that tells why (ENOSPC on a full
  // disk, EFBIG past the size limit); kTookNothing when a write takes no
  // byte and gives no reason.
  static constexpr int kTookNothing = -1;
  virtual int WriteAt(std::string_view bytes, std::int64_t at) = 0;
  virtual int Truncate(std::int64_t size) = 0;
  // Every byte written onto the disk (a system that cannot is no failure).
  virtual int Sync() = 0;
  // A file made by Files::Create gets the name: never replacing anything
  // that has it (EEXIST).
  virtual int Name(const std::string& path) = 0;
  // One try for an exclusive lock over the whole file, shared with the
  // doors of other hosts (NFS): a lock of the open file description where
  // the system has them, else of the process. EWOULDBLOCK: another holds
  // it.
  virtual int TryLock() = 0;
  // Closes the file; after this every call fails.
  virtual int Close() = 0;
};

// A file made aside by name where the system has no unnamed files is the
// prefix Create is given and this many letters and digits.
inline constexpr std::size_t kAsideSuffix = 6;

class Files {
 public:
  virtual ~Files() = default;
  // What has the name: with links refused a symbolic link itself (a
  // dangling one too), else what it leads to.
  virtual int Look(const std::string& path, Links links, FileFacts& facts) = 0;
  // The names in a directory ("" for the current one), but "." and "..".
  virtual int List(const std::string& dir, std::vector<std::string>& names) = 0;
  // Looks the path up once (with links refused, a link there is found as
  // the link) and opens what was found, only when it is a regular file
  // (anything else is EACCES): what is opened is what was looked at, never
  // a FIFO or a device swapped in under the name. Never blocks. `facts`
  // are the open file's.
  virtual std::unique_ptr<OpenFile> Open(const std::string& path, FileAccess access, Links links,
                                         FileFacts& facts, int& error) = 0;
  // Opens the regular file of the path for reading and writing, no link
  // followed, making it with `mode` (whatever the umask) when it is missing.
  virtual std::unique_ptr<OpenFile> OpenOrMake(const std::string& path, unsigned mode, int& error) = 0;
  // A new file in the directory ("." or ending in a slash), written by
  // WriteAt and given its name by Name: without a name until then where
  // the system has such files (it vanishes if the program dies), else
  // named `aside` and kAsideSuffix letters and digits, a hidden name of
  // its own. Its mode is a new file's.
  virtual std::unique_ptr<OpenFile> Create(const std::string& dir, const std::string& aside, int& error) = 0;
  // Removes the name.
  virtual int Remove(const std::string& path) = 0;
  // Puts a change of the directory's names (a file named, one removed) on
  // the disk (a system that cannot is no failure).
  virtual int SyncDirectory(const std::string& dir) = 0;
  // The permission bits a new file is given: 0666 less the umask.
  virtual unsigned NewFileMode() = 0;
  // The user the program runs as (the effective one): 0 is root, who may
  // write any file.
  virtual unsigned UserId() = 0;
  // The current directory's full path; empty when it cannot be had.
  virtual std::string CurrentDirectory() = 0;
  // How many more files the program could open now, counted up to `most`.
  virtual int SpareDescriptors(int most) = 0;
};

}  // namespace ashtrek
