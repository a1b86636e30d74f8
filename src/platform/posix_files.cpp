#include "platform/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>

namespace ashtrek::linux_platform {
namespace {

// Every descriptor of the files: no controlling terminal, not handed to
// children, and never a blocking open (a FIFO in the directory must not
// hang the door; only regular files are read).
constexpr int kOpenFlags = O_NOCTTY | O_CLOEXEC | O_NONBLOCK;

// The name /proc gives an open descriptor.
std::string SelfPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

FileFacts FactsOf(const struct stat& st) {
  FileFacts facts;
  facts.Regular = S_ISREG(st.st_mode);
  facts.Mode = st.st_mode & 07777;
  facts.Size = st.st_size;
  facts.Names = st.st_nlink;
  facts.AgeS = time(nullptr) - st.st_mtime;
  return facts;
}

class Descriptor : public OpenFile {
 public:
  // `aside`: the name of a new file made aside, removed with the object.
  explicit Descriptor(int fd, std::string aside = std::string()) : fd_(fd), aside_(std::move(aside)) {}
  ~Descriptor() override {
    if (fd_ >= 0) close(fd_);
    if (!aside_.empty()) unlink(aside_.c_str());
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int Read(unsigned char* into, std::size_t size, std::size_t& got) override {
    got = 0;
    ssize_t n;
    do {
      n = read(fd_, into, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return errno;
    got = static_cast<std::size_t>(n);
    return 0;
  }

  int ReadAt(unsigned char* into, std::size_t size, std::int64_t at, std::size_t& got) override {
    got = 0;
    while (got < size) {
      const ssize_t n = pread(fd_, into + got, size - got, static_cast<off_t>(at) + static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      if (n == 0) break;  // the end
      got += static_cast<std::size_t>(n);
    }
    return 0;
  }

  int WriteAt(std::string_view bytes, std::int64_t at) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = pwrite(fd_, bytes.data() + done, bytes.size() - done,
                               static_cast<off_t>(at) + static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      if (n == 0) return kTookNothing;
      done += static_cast<std::size_t>(n);
    }
    return 0;
  }

  int Truncate(std::int64_t size) override {
    return ftruncate(fd_, static_cast<off_t>(size)) == 0 ? 0 : errno;
  }

  int Sync() override { return fsync(fd_) == 0 || errno == EINVAL ? 0 : errno; }

  // A link never replaces what is there. A file without a name is linked
  // in through the name /proc gives its descriptor.
  int Name(const std::string& path) override {
    if (!aside_.empty()) return link(aside_.c_str(), path.c_str()) == 0 ? 0 : errno;
    return linkat(AT_FDCWD, SelfPath(fd_).c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0
                                                                                                   : errno;
  }

  int TryLock() override {
    for (;;) {
      struct flock whole {};
      whole.l_type = F_WRLCK;
      whole.l_whence = SEEK_SET;
      int r = fcntl(fd_, F_OFD_SETLK, &whole);
      if (r != 0 && errno == EINVAL) {
        whole = {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        r = fcntl(fd_, F_SETLK, &whole);
      }
      if (r == 0) return 0;
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EACCES ? EWOULDBLOCK : errno;
    }
  }

  int Close() override {
    if (fd_ < 0) return EBADF;
    const int r = close(fd_);
    const int err = errno;
    fd_ = -1;
    if (!aside_.empty()) unlink(aside_.c_str());
    aside_.clear();
    // After EINTR the descriptor is gone on Linux and nothing was lost.
    return r == 0 || err == EINTR ? 0 : err;
  }

 private:
  int fd_;
  std::string aside_;
};

std::unique_ptr<OpenFile> Failed(int& error, int err) {
  error = err;
  return nullptr;
}

}  // namespace

int PosixFiles::Look(const std::string& path, Links links, FileFacts& facts) {
  struct stat st;
  if (fstatat(AT_FDCWD, path.c_str(), &st, links == Links::Refused ? AT_SYMLINK_NOFOLLOW : 0) != 0)
    return errno;
  facts = FactsOf(st);
  return 0;
}

int PosixFiles::List(const std::string& dir, std::vector<std::string>& names) {
  names.clear();
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return errno;
  while (const dirent* e = readdir(d)) {
    const std::string_view entry(e->d_name);
    if (entry != "." && entry != "..") names.emplace_back(entry);
  }
  closedir(d);
  return 0;
}

// The look-up opens nothing (O_PATH): the file itself is opened through its
// descriptor, so that a name swapped between the two, or a link, can never
// get a FIFO or a device opened. Without /proc to open the descriptor by,
// the name is opened once more (never blocking, links refused as asked) and
// must lead to the same file.
std::unique_ptr<OpenFile> PosixFiles::Open(const std::string& path, FileAccess access, Links links,
                                           FileFacts& facts, int& error) {
  error = 0;
  const int nofollow = links == Links::Refused ? O_NOFOLLOW : 0;
  const int flags = access == FileAccess::ReadWrite ? O_RDWR : O_RDONLY;
  const int where = open(path.c_str(), O_PATH | O_CLOEXEC | nofollow);
  if (where < 0) return Failed(error, errno);
  struct stat st {};
  if (fstat(where, &st) != 0) {
    const int err = errno;
    close(where);
    return Failed(error, err);
  }
  if (!S_ISREG(st.st_mode)) {
    close(where);
    return Failed(error, EACCES);
  }
  facts = FactsOf(st);
  int fd = open(SelfPath(where).c_str(), flags | O_NOCTTY | O_CLOEXEC);
  const int err = errno;
  close(where);
  if (fd >= 0) return std::make_unique<Descriptor>(fd);
  if (err != ENOENT) return Failed(error, err);

  fd = open(path.c_str(), flags | kOpenFlags | nofollow);
  if (fd < 0) return Failed(error, errno);
  struct stat again {};
  if (fstat(fd, &again) != 0 || again.st_dev != st.st_dev || again.st_ino != st.st_ino) {
    close(fd);
    return Failed(error, EACCES);
  }
  return std::make_unique<Descriptor>(fd);
}

std::unique_ptr<OpenFile> PosixFiles::OpenOrMake(const std::string& path, unsigned mode, int& error) {
  for (;;) {
    FileFacts facts;
    std::unique_ptr<OpenFile> file = Open(path, FileAccess::ReadWrite, Links::Refused, facts, error);
    if (file || error != ENOENT) return file;
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | kOpenFlags, mode);
    if (fd < 0 && errno == EEXIST) continue;  // another door made it meanwhile
    if (fd < 0) return Failed(error, errno);
    error = 0;
    fchmod(fd, mode);  // as asked, whatever the umask
    return std::make_unique<Descriptor>(fd);
  }
}

// A file without a name in the directory vanishes by itself if the program
// dies before it is named; it needs /proc to be named by. Without either,
// the file is a hidden one of a name of its own.
std::unique_ptr<OpenFile> PosixFiles::Create(const std::string& dir, const std::string& aside, int& error) {
  error = 0;
  int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd >= 0) {
    struct stat self;
    if (fstatat(AT_FDCWD, SelfPath(fd).c_str(), &self, AT_SYMLINK_NOFOLLOW) == 0)
      return std::make_unique<Descriptor>(fd);
    close(fd);
  } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return Failed(error, errno);
  }
  std::string pattern = (dir == "." ? std::string() : dir) + aside + std::string(kAsideSuffix, 'X');
  fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return Failed(error, errno);
  auto file = std::make_unique<Descriptor>(fd, pattern);
  if (fchmod(fd, NewFileMode()) != 0) return Failed(error, errno);
  return file;
}

int PosixFiles::Remove(const std::string& path) { return unlink(path.c_str()) == 0 ? 0 : errno; }

int PosixFiles::SyncDirectory(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int err = fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
  close(fd);
  return err;
}

unsigned PosixFiles::NewFileMode() { return 0666 & ~CurrentUmask(); }

unsigned PosixFiles::UserId() { return geteuid(); }

std::string PosixFiles::CurrentDirectory() {
  char cwd[PATH_MAX];
  return getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string();
}

int PosixFiles::SpareDescriptors(int most) {
  std::vector<int> held;
  while (static_cast<int>(held.size()) < most) {
    const int fd = open("/", O_PATH | O_CLOEXEC);
    if (fd < 0) break;
    held.push_back(fd);
  }
  for (int fd : held) close(fd);
  return static_cast<int>(held.size());
}

}  // namespace ashtrek::linux_platform
