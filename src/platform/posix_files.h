// The machine's files on Linux, safe on a directory shared over NFS, FUSE
// or CIFS: every file opened through what its look-up found, new files
// built aside and linked in, writes at an offset of the file's own record
// (no O_APPEND), byte-range locks, and a directory synced after a change of
// its names. Works without /proc too (a board's chroot may lack it).
#pragma once

#include "machine/files.h"

namespace ashtrek::linux_platform {

class PosixFiles : public Files {
 public:
  int Look(const std::string& path, Links links, FileFacts& facts) override;
  int List(const std::string& dir, std::vector<std::string>& names) override;
  std::unique_ptr<OpenFile> Open(const std::string& path, FileAccess access, Links links, FileFacts& facts,
                                 int& error) override;
  std::unique_ptr<OpenFile> OpenOrMake(const std::string& path, unsigned mode, int& error) override;
  std::unique_ptr<OpenFile> Create(const std::string& dir, const std::string& aside, int& error) override;
  int Remove(const std::string& path) override;
  int SyncDirectory(const std::string& dir) override;
  unsigned NewFileMode() override;
  unsigned UserId() override;
  std::string CurrentDirectory() override;
  int SpareDescriptors(int most) override;
};

}  // namespace ashtrek::linux_platform
