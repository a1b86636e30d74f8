// Another node's side of a shared file's lock: the lock file (survive.lck in
// the current directory unless told otherwise) opened for reading and
// writing, made when missing, and locked whole for writing the way a door
// of another host holds it. The lock is one of this open file description,
// so it holds against the door in the test's own process too.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace ashtrek::test {

class LockHolder {
 public:
  explicit LockHolder(const std::string& path = "survive.lck")
      : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {}
  ~LockHolder() {
    if (fd_ >= 0) close(fd_);
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool Open() const { return fd_ >= 0; }
  // Takes the lock, waiting for it or not; false when it is not had.
  bool Take(bool wait = true) { return Set(F_WRLCK, wait); }
  void LetGo() { Set(F_UNLCK, false); }

 private:
  bool Set(short type, bool wait) {
    struct flock whole {};
    whole.l_type = type;
    whole.l_whence = SEEK_SET;
    return fcntl(fd_, wait ? F_OFD_SETLKW : F_OFD_SETLK, &whole) == 0;
  }
  int fd_;
};

}  // namespace ashtrek::test
