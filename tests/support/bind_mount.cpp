/*
 * Shows a directory at a second path through a bindfs mount, and keeps test processes from
 * disturbing each other's mounts with a lock file. A mount that cannot be made leaves its reason
 * in why_ and mounted_ unset, and the destructor then undoes nothing. BindMount does not take the
 * lock itself.
 */
#include "support/bind_mount.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace ashtrek::test {
namespace {

// Runs the program (looked up on PATH) with its output on the null device;
// its exit code, or -1 when it could not be run.
int Run(const std::vector<std::string>& argv) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails. BindMount reads 127 as bindfs not being installed, and _exit
    // skips the exit handlers copied from the parent.
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

constexpr long kFuseMagic = 0x65735546;

}  // namespace

MountsGuard::MountsGuard(bool alone) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "ashtrek-tests-mounts.lock";
  // Close-on-exec, or a bindfs left running would hold the lock after the guard is gone.
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) return;
  while (flock(fd_, alone ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
  }
}

MountsGuard::~MountsGuard() {
  if (fd_ >= 0) close(fd_);
}

BindMount::BindMount(const std::filesystem::path& source, const std::filesystem::path& target)
    : target_(target) {
  if (geteuid() != 0) {
    why_ = "mounting needs root";
    return;
  }
  if (access("/dev/fuse", R_OK | W_OK) != 0) {
    why_ = "no /dev/fuse";
    return;
  }
  std::error_code ec;
  std::filesystem::create_directories(target, ec);
  // Zero timeouts stop the kernel from caching names and attributes, so changes made through the
  // source show at once.
  const int code =
      Run({"bindfs", "--multithreaded", "--enable-lock-forwarding", "-o",
           "attr_timeout=0,entry_timeout=0,negative_timeout=0", source.string(), target.string()});
  // An exit code of 0 is not enough: the target must really be on a FUSE file system.
  struct statfs fs {};
  if (code != 0 || statfs(target.c_str(), &fs) != 0 || fs.f_type != kFuseMagic) {
    why_ = code == 127 ? "no bindfs (apt-get install bindfs fuse3)" : "bindfs could not mount here";
    return;
  }
  mounted_ = true;
}

BindMount::~BindMount() {
  if (!mounted_) return;
  // The lazy unmount detaches the target even while it is busy.
  if (Run({"fusermount3", "-u", target_.string()}) != 0) Run({"umount", "-l", target_.string()});
}

}  // namespace ashtrek::test
