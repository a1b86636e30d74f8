#include "door/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

#include "base/control_bytes.h"
#include "door/door_io.h"
#include "machine/console.h"
#include "machine/machine.h"

namespace ashtrek {
namespace {

// Append looks for an end-of-file mark in this many bytes at the file's end.
constexpr std::size_t kAppendTail = 128;
// A file built aside by name is ".NAME-" and this many letters and digits;
// one older than this many seconds is what a killed door left behind.
constexpr std::size_t kAsideSuffix = 6;
constexpr time_t kLeftoverAgeS = 60;

// Every descriptor of the file layer: no controlling terminal, not handed
// to children, and never a blocking open (a FIFO in the directory must not
// hang the door; only regular files are read).
constexpr int kOpenFlags = O_NOCTTY | O_CLOEXEC | O_NONBLOCK;

std::uint8_t LowerCase(std::uint8_t b) { return (b >= 'A' && b <= 'Z') ? b + 32 : b; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerCase(static_cast<std::uint8_t>(a[i])) != LowerCase(static_cast<std::uint8_t>(b[i])))
      return false;
  return true;
}

// Where a name leads: the path to open, or nothing for a name that cannot
// name a file in its directory.
struct Located {
  bool Valid = false;
  std::string Path;
};

// Finds `base` in `dir` (empty for the current directory, else ending in a
// slash): the entry spelt exactly so, else the smallest entry in byte order
// that differs only in case, else the name in lower case, for a new file.
Located Locate(const std::string& dir, std::string_view base) {
  Located found;
  if (base.empty() || base.find('/') != std::string_view::npos || base.find('\0') != std::string_view::npos)
    return found;
  found.Valid = true;
  found.Path = dir + std::string(base);

  struct stat st;
  if (fstatat(AT_FDCWD, found.Path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return found;

  std::string best;
  if (DIR* d = opendir(dir.empty() ? "." : dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string_view entry(e->d_name);
      if (entry == "." || entry == "..") continue;
      if (SameIgnoringCase(entry, base) && (best.empty() || entry < best)) best = entry;
    }
    closedir(d);
  }
  if (best.empty()) {
    best = base;
    for (char& c : best) c = static_cast<char>(LowerCase(static_cast<std::uint8_t>(c)));
  }
  found.Path = dir + best;
  return found;
}

Located LocateName(const Text& name) { return Locate(std::string(), name.view()); }

Located LocatePath(const FilePath& path) {
  std::size_t slash = path.Path.rfind('/');
  if (slash == std::string::npos) return Locate(std::string(), path.Path);
  return Locate(path.Path.substr(0, slash + 1), std::string_view(path.Path).substr(slash + 1));
}

// What the report names when a name could not be located at all.
std::string Shown(const Located& where, std::string_view asked) {
  return where.Valid ? where.Path : std::string(asked);
}

bool MarkedReadOnly(const struct stat& st) { return S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0; }

// The directory part of a located path, for the files made aside.
std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

std::string BaseOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// --- looking a file up and opening it: the one way any file is opened

// What a look-up found: the descriptor of the open file (or -1 with the
// errno of the failure) and what the file is.
struct Found {
  int Fd = -1;
  int Error = 0;
  struct stat St {};
};

Found Failed(int err) {
  Found f;
  f.Error = err;
  return f;
}

// Looks the path up once (with links refused, a symbolic link there is
// found as the link) and opens what it found, with `access`, only when it
// is a regular file. The look-up opens nothing (O_PATH): the file itself is
// opened through its descriptor, so that a name swapped between the two,
// or a link, can never get a FIFO or a device opened, and what is read or
// written is what was looked at. Anything but a regular file is EACCES.
//
// Without /proc to open the descriptor by, the name is opened once more
// (never blocking, links refused as asked) and must lead to the same file.
Found OpenFound(const std::string& path, int access, Links links) {
  const int nofollow = links == Links::Refused ? O_NOFOLLOW : 0;
  Found f;
  const int where = open(path.c_str(), O_PATH | O_CLOEXEC | nofollow);
  if (where < 0) return Failed(errno);
  if (fstat(where, &f.St) != 0) {
    const int err = errno;
    close(where);
    return Failed(err);
  }
  if (!S_ISREG(f.St.st_mode)) {
    close(where);
    return Failed(EACCES);
  }
  const std::string self = "/proc/self/fd/" + std::to_string(where);
  f.Fd = open(self.c_str(), access | O_NOCTTY | O_CLOEXEC);
  f.Error = errno;
  close(where);
  if (f.Fd >= 0 || f.Error != ENOENT) return f;

  f.Fd = open(path.c_str(), access | kOpenFlags | nofollow);
  if (f.Fd < 0) return Failed(errno);
  struct stat again {};
  if (fstat(f.Fd, &again) != 0 || again.st_dev != f.St.st_dev || again.st_ino != f.St.st_ino) {
    close(f.Fd);
    return Failed(EACCES);
  }
  return f;
}

// The error number of a failed open with links refused: a symbolic link
// where the file should be is access denied, not a bad path.
int OpenErrorNumber(int err, Links links) {
  return links == Links::Refused && err == ELOOP ? kAccessDenied : FileErrorNumber(err, kAccessDenied);
}

bool Probe(const Located& where, Links links) {
  if (!where.Valid) return false;
  Found f = OpenFound(where.Path, O_RDWR, links);
  if (f.Fd < 0) return false;
  bool ok = (f.St.st_mode & 0222) != 0;
  if (close(f.Fd) != 0) ok = false;
  return ok;
}

// Writes every byte at the offset, in as few writes as the system takes.
// A short write is followed by the write that tells why (ENOSPC on a full
// disk, EFBIG past the size limit); a write that takes nothing at all is a
// disk write error. 0, or the errno (-1 for the write that took nothing).
int WriteAt(int fd, const std::string& bytes, off_t at) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return -1;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// Puts a change of the directory's names (a file linked in, one removed)
// on the disk. 0, or the errno; a file system that cannot (EINVAL) is no
// failure.
int SyncDirectory(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
  close(fd);
  return err;
}

}  // namespace

int FileErrorNumber(int err, int otherwise) {
  switch (err) {
    case ENOENT:
    case ENXIO:
    case ENODEV: return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EISDIR:
    case EEXIST:
    case EBUSY:
    case EWOULDBLOCK: return kAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EIO: return kDiskWriteError;
    default: return otherwise;
  }
}

void FatalFileError(int number, const std::string& place) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03d", number);
  const std::string line = std::string("Runtime error ") + digits + " at " + place + ".";
  // A line longer than one text (a long path) goes in pieces.
  for (std::size_t at = 0; at < line.size(); at += Text::kMax)
    ConsoleWrite(Text(std::string_view(line).substr(at, Text::kMax)));
  ConsoleWrite("\r\n");
  ConsoleReport(line);
  EndProgram(number);
}

bool FileExists(const Text& name, Links links) { return Probe(LocateName(name), links); }
bool FileExists(const FilePath& path) { return Probe(LocatePath(path), Links::Followed); }

bool NameTaken(const Text& name) {
  Located where = LocateName(name);
  struct stat st;
  return where.Valid && fstatat(AT_FDCWD, where.Path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

Text DateText() {
  static constexpr const char* kDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                               "Thursday", "Friday", "Saturday"};
  ClockDay d = ClockDate();
  Text text = (d.DayOfWeek >= 0 && d.DayOfWeek < 7) ? kDayNames[d.DayOfWeek] : "";
  return text + ", " + Text(std::to_string(d.Month)) + "/" + Text(std::to_string(d.Day)) + "/" +
         Text(std::to_string(d.Year));
}

// --- reading

TextReader::TextReader(const Text& name, Links links) {
  Located where = LocateName(name);
  name_ = Shown(where, name.view());
  if (!where.Valid) FatalFileError(kPathNotFound, "open " + name_);
  Open(where.Path, links);
}

TextReader::TextReader(const FilePath& path) {
  Located where = LocatePath(path);
  name_ = Shown(where, path.Path);
  if (!where.Valid) FatalFileError(kPathNotFound, "open " + name_);
  Open(where.Path, Links::Followed);
}

void TextReader::Open(const std::string& path, Links links) {
  Found f = OpenFound(path, O_RDONLY, links);
  if (f.Fd < 0) FatalFileError(OpenErrorNumber(f.Error, links), "open " + name_);
  fd_ = f.Fd;
}

TextReader::~TextReader() {
  if (fd_ >= 0) close(fd_);
}

bool TextReader::Fill() {
  if (eof_ || fd_ < 0) return false;
  ssize_t n;
  do {
    n = read(fd_, buffer_, sizeof buffer_);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    int err = errno;
    close(fd_);
    fd_ = -1;
    FatalFileError(FileErrorNumber(err, kDiskWriteError), "read " + name_);
  }
  if (n == 0) {
    eof_ = true;
    return false;
  }
  pos_ = 0;
  len_ = static_cast<std::size_t>(n);
  return true;
}

Text TextReader::ReadLine() {
  std::string line;
  while (!AtEnd()) {
    std::uint8_t b = buffer_[pos_++];
    if (b == '\n') break;
    if (b == '\r') {
      if (!AtEnd() && buffer_[pos_] == '\n') ++pos_;
      break;
    }
    if (line.size() < Text::kMax) line.push_back(static_cast<char>(b));
  }
  return Text(line);
}

void TextReader::Close() {
  if (fd_ < 0) return;
  int r = close(fd_);
  int err = errno;
  fd_ = -1;
  eof_ = true;
  pos_ = len_ = 0;
  // After EINTR the descriptor is gone on Linux and nothing was lost.
  if (r != 0 && err != EINTR) FatalFileError(FileErrorNumber(err, kDiskWriteError), "close " + name_);
}

// --- writing

TextWriter::TextWriter(const Text& name, Mode mode) : mode_(mode) {
  const char* operation = mode == Mode::Create ? "create" : "append";
  Located where = LocateName(name);
  name_ = Shown(where, name.view());
  if (!where.Valid) FatalFileError(kPathNotFound, std::string(operation) + " " + name_);
  path_ = where.Path;

  if (mode == Mode::Create) {
    // Nothing that has the name is ever replaced: not a file of any kind,
    // not a symbolic link, not even a dangling one.
    struct stat st;
    if (fstatat(AT_FDCWD, path_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) Fail(operation, kAccessDenied);
    if (errno != ENOENT) Fail(operation, FileErrorNumber(errno, kAccessDenied));
    OpenAside(true);
    return;
  }

  // Read access for the look at the file's tail. The bytes go at the end
  // the file has now, as fstat gives it, or where a mark was cut: with
  // pwrite, not O_APPEND, which a file shared over NFS does not keep. The
  // callers hold the file's lock.
  Found f = OpenFound(path_, O_RDWR, Links::Refused);
  fd_ = f.Fd;
  if (fd_ < 0) Fail(operation, OpenErrorNumber(f.Error, Links::Refused));
  if (MarkedReadOnly(f.St)) Fail(operation, kAccessDenied);
  // A file of more than one name is not written by a door running as
  // root: where fs.protected_hardlinks is off, anyone may have linked any
  // file of the file system there.
  if (f.St.st_nlink > 1 && geteuid() == 0) Fail(operation, kAccessDenied);

  off_t size = f.St.st_size;
  std::size_t tail = static_cast<std::size_t>(std::min<off_t>(size, kAppendTail));
  unsigned char bytes[kAppendTail];
  std::size_t got = 0;
  while (got < tail) {
    ssize_t n = pread(fd_, bytes + got, tail - got, size - static_cast<off_t>(tail - got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(operation, FileErrorNumber(errno, kDiskWriteError));
    if (n == 0) break;  // shrunk meanwhile: look at what was read
    got += static_cast<std::size_t>(n);
  }
  start_ = size;
  const unsigned char* mark = std::find(bytes, bytes + got, kEndOfFileMark);
  if (mark != bytes + got) {
    start_ = size - static_cast<off_t>(tail) + (mark - bytes);
    if (ftruncate(fd_, start_) != 0) Fail(operation, FileErrorNumber(errno, kAccessDenied));
  }
}

// The new file's bytes go to a file without a name in the directory, which
// vanishes by itself if the door dies before Close; where the system has no
// such files, to a hidden file of a name of its own.
void TextWriter::OpenAside(bool unnamed) {
  const std::string dir = DirectoryOf(path_);
  if (unnamed) {
    fd_ = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ >= 0) return;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
      Fail("create", FileErrorNumber(errno, kAccessDenied));
  }
  std::string pattern = (dir == "." ? std::string() : dir) + "." + BaseOf(path_) + "-XXXXXX";
  fd_ = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) Fail("create", FileErrorNumber(errno, kAccessDenied));
  aside_ = pattern;
  if (fchmod(fd_, 0666 & ~CurrentUmask()) != 0) Fail("create", FileErrorNumber(errno, kAccessDenied));
}

TextWriter::~TextWriter() {
  if (fd_ >= 0) close(fd_);
  if (!aside_.empty()) unlink(aside_.c_str());
}

void TextWriter::Fail(const char* operation, int number) {
  if (fd_ >= 0) {
    // An append that did not get through is taken back whole.
    if (mode_ == Mode::Append && writing_) (void)!ftruncate(fd_, start_);
    close(fd_);
  }
  fd_ = -1;
  if (!aside_.empty()) unlink(aside_.c_str());
  aside_.clear();
  buffer_.clear();
  FatalFileError(number, std::string(operation) + " " + name_);
}

void TextWriter::Write(std::string_view bytes) {
  if (fd_ >= 0) buffer_.append(bytes);
}

// Every byte at the end the file had (a new file's start), then onto the
// disk.
void TextWriter::WriteAll(const char* operation) {
  writing_ = true;
  const int err = WriteAt(fd_, buffer_, start_);
  if (err != 0) Fail(operation, err < 0 ? kDiskWriteError : FileErrorNumber(err, kDiskWriteError));
  if (fsync(fd_) != 0 && errno != EINVAL) Fail(operation, FileErrorNumber(errno, kDiskWriteError));
}

// Gives the file built aside its name. A link never replaces what is
// there: a name taken meanwhile is access denied, and the file stays
// unnamed.
void TextWriter::Publish() {
  int r;
  if (!aside_.empty()) {
    r = link(aside_.c_str(), path_.c_str());
  } else {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    r = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW);
    if (r != 0 && errno == ENOENT) {
      // No /proc to name it by: the bytes go again to a file aside that
      // has a name.
      close(fd_);
      fd_ = -1;
      OpenAside(false);
      WriteAll("write");
      r = link(aside_.c_str(), path_.c_str());
    }
  }
  if (r != 0) Fail("create", FileErrorNumber(errno, kAccessDenied));
}

void TextWriter::Close() {
  if (fd_ < 0) return;
  WriteAll("write");
  if (mode_ == Mode::Create) Publish();
  buffer_.clear();
  int r = close(fd_);
  int err = errno;
  fd_ = -1;
  if (!aside_.empty()) unlink(aside_.c_str());
  aside_.clear();
  if (r != 0 && err != EINTR) FatalFileError(FileErrorNumber(err, kDiskWriteError), "close " + name_);
  // The new name onto the disk too, so that a first win outlives a power
  // cut. (The file's own descriptor is closed first: one fewer is needed at
  // once.) A failure leaves the file named, but not known to be kept.
  if (mode_ == Mode::Create) {
    err = SyncDirectory(DirectoryOf(path_));
    if (err != 0) FatalFileError(FileErrorNumber(err, kDiskWriteError), "create " + name_);
  }
}

// --- the lock over a shared file

namespace {

// The lock file's mode: reading and writing for its owner, and for the
// group and the others where the guarded file (a new one's mode while there
// is none) lets them write; nothing where it does not: a read lock, which
// holds off every writer, needs only read access.
mode_t LockFileMode(const std::string& guarded) {
  struct stat st;
  const mode_t file = fstatat(AT_FDCWD, guarded.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
                          ? st.st_mode
                          : 0666 & ~CurrentUmask();
  mode_t mode = S_IRUSR | S_IWUSR;
  if (file & S_IWGRP) mode |= S_IRGRP | S_IWGRP;
  if (file & S_IWOTH) mode |= S_IROTH | S_IWOTH;
  return mode;
}

// Opens the lock file for reading and writing, making it with `mode` when
// it is missing: a regular file of the directory itself, no link followed.
Found OpenLockFile(const std::string& path, mode_t mode) {
  for (;;) {
    Found f = OpenFound(path, O_RDWR, Links::Refused);
    if (f.Fd >= 0 || f.Error != ENOENT) return f;
    f.Fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | kOpenFlags, mode);
    if (f.Fd < 0 && errno == EEXIST) continue;  // another door made it meanwhile
    if (f.Fd < 0) return Failed(errno);
    fchmod(f.Fd, mode);  // as asked, whatever the umask
    return f;
  }
}

// One try for an exclusive lock over the whole file: a lock of the open
// file description where the system has them, else of the process. False
// with errno set (EAGAIN or EACCES: another holds it).
bool TryLock(int fd) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &whole) == 0) return true;
  if (errno != EINVAL) return false;
  whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  return fcntl(fd, F_SETLK, &whole) == 0;
}

// The lock file of a file: its name with ".lck" for its extension.
Text LockFileName(const Text& guarded) {
  std::string name = guarded.str();
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot != 0) name.resize(dot);
  return Text(name + ".lck");
}

}  // namespace

FileLock::FileLock(const Text& guarded) {
  const Text lockName = LockFileName(guarded);
  const Located where = LocateName(lockName);
  const std::string place = "lock " + Shown(where, lockName.view());
  if (!where.Valid) FatalFileError(kPathNotFound, place);
  const Located file = LocateName(guarded);
  Found f = OpenLockFile(where.Path, LockFileMode(file.Valid ? file.Path : std::string()));
  if (f.Fd < 0) FatalFileError(OpenErrorNumber(f.Error, Links::Refused), place);
  fd_ = f.Fd;
  const std::int64_t start = ClockMonotonicMs();
  while (!TryLock(fd_)) {
    const int err = errno;
    if (err == EINTR) continue;
    const bool held = err == EAGAIN || err == EACCES;
    if (!held || ClockMonotonicMs() - start >= kLockGiveUpMs) {
      close(fd_);
      fd_ = -1;
      FatalFileError(held ? kAccessDenied : FileErrorNumber(err, kAccessDenied), place);
    }
    // Another node holds it: sleep a little and try again. The pause ends
    // the door at once on a break, a lost carrier or an ending signal.
    DoorPause(kLockRetryMs);
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0) close(fd_);  // closing the descriptor releases the lock
}

// --- what a door killed while it built a file aside left behind

void RemoveLeftovers(const Text& name) {
  const Located where = LocateName(name);
  if (!where.Valid) return;
  std::string base(".");
  base.append(BaseOf(where.Path)).append("-");
  DIR* d = opendir(DirectoryOf(where.Path).c_str());
  if (!d) return;
  const time_t now = time(nullptr);
  while (dirent* e = readdir(d)) {
    const std::string_view entry(e->d_name);
    if (entry.size() != base.size() + kAsideSuffix || !SameIgnoringCase(entry.substr(0, base.size()), base))
      continue;
    const std::string_view suffix = entry.substr(base.size());
    const auto letterOrDigit = [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    if (!std::all_of(suffix.begin(), suffix.end(), letterOrDigit)) continue;
    struct stat st;
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (now - st.st_mtime > kLeftoverAgeS) unlinkat(dirfd(d), e->d_name, 0);
  }
  closedir(d);
}

// --- descriptors

int SpareDescriptors(int most) {
  std::vector<int> held;
  while (static_cast<int>(held.size()) < most) {
    const int fd = open("/", O_PATH | O_CLOEXEC);
    if (fd < 0) break;
    held.push_back(fd);
  }
  for (int fd : held) close(fd);
  return static_cast<int>(held.size());
}

// What keeps the probe from a file that is there, for the sysop: kept apart
// from the probe, which it only explains.
std::string WhyNotUsable(const Text& name, Links links) {
  const Located where = LocateName(name);
  struct stat st;
  if (!where.Valid ||
      fstatat(AT_FDCWD, where.Path.c_str(), &st, links == Links::Refused ? AT_SYMLINK_NOFOLLOW : 0) != 0)
    return {};
  std::string full = where.Path;
  if (full.front() != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd)) full = std::string(cwd) + "/" + full;
  }
  std::string why;
  if (!S_ISREG(st.st_mode)) {
    why = "is no regular file";
  } else if (MarkedReadOnly(st)) {
    why = "has no write permission bits";
  } else {
    const int nofollow = links == Links::Refused ? O_NOFOLLOW : 0;
    const int fd = open(where.Path.c_str(), O_RDWR | kOpenFlags | nofollow);
    if (fd >= 0) {
      close(fd);
      return {};
    }
    const std::string err = std::strerror(errno);
    const int reader = open(where.Path.c_str(), O_RDONLY | kOpenFlags | nofollow);
    if (reader >= 0) close(reader);
    why = std::string("is not ") + (reader >= 0 ? "writable" : "readable and writable") + " by user " +
          std::to_string(geteuid()) + " (" + err + ")";
  }
  return full + " is there but " + why;
}

}  // namespace ashtrek
