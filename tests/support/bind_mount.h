// A second mount of a directory through bindfs over FUSE, standing in for
// another host's NFS mount of the door directory: locks are forwarded to
// the directory's own file system (as NFS's lock manager takes them to the
// server), attributes are never cached (as NFS's close-to-open consistency
// and its revalidation on a lock give), and the file system has no unnamed
// files (O_TMPFILE), as NFS has none. Unmounted with the object.
//
// Needs bindfs, FUSE and the right to mount (root); Mounted() says whether
// the mount was made. bindfs forwards every lock of one mount as its own,
// so processes on the same mount do not exclude each other: a test runs one
// door on each mount, as each host of a board would run its own node.
#pragma once

#include <filesystem>
#include <string>

namespace ashtrek::test {

// Held while the tests' FUSE mounts exist (shared by every mount) or while a
// door runs in a mount namespace of its own (alone): a new namespace takes a
// copy of every mount there is, and one that holds a copy of a FUSE mount
// being torn down can keep its door from ending. Machine-wide, as mounts
// are, so that test programs run side by side keep out of each other too.
class MountsGuard {
 public:
  explicit MountsGuard(bool alone);
  ~MountsGuard();
  MountsGuard(const MountsGuard&) = delete;
  MountsGuard& operator=(const MountsGuard&) = delete;

 private:
  int fd_ = -1;
};

class BindMount {
 public:
  BindMount(const std::filesystem::path& source, const std::filesystem::path& target);
  ~BindMount();
  BindMount(const BindMount&) = delete;
  BindMount& operator=(const BindMount&) = delete;

  bool Mounted() const { return mounted_; }
  const std::filesystem::path& Path() const { return target_; }
  // Why the mount was not made.
  const std::string& Why() const { return why_; }

 private:
  MountsGuard guard_{false};
  std::filesystem::path target_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace ashtrek::test
