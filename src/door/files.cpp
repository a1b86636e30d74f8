#include "door/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/control_bytes.h"
#include "door/door_io.h"
#include "machine/console.h"
#include "machine/machine.h"

namespace ashtrek {
namespace {

// Append looks for an end-of-file mark in this many bytes at the file's end.
constexpr std::size_t kAppendTail = 128;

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

int LinkFlag(Links links) { return links == Links::Refused ? O_NOFOLLOW : 0; }

// Only a regular file is ever opened: opening a device may do things of
// its own (a serial line raises its modem lines).
bool RegularFileAt(const std::string& path, Links links) {
  struct stat st;
  const int flags = links == Links::Refused ? AT_SYMLINK_NOFOLLOW : 0;
  return fstatat(AT_FDCWD, path.c_str(), &st, flags) == 0 && S_ISREG(st.st_mode);
}

bool Probe(const Located& where, Links links) {
  if (!where.Valid || !RegularFileAt(where.Path, links)) return false;
  int fd = open(where.Path.c_str(), O_RDWR | kOpenFlags | LinkFlag(links));
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) != 0;
  if (close(fd) != 0) ok = false;
  return ok;
}

bool MarkedReadOnly(const struct stat& st) { return S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0; }

bool Blocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// The error number of a failed open with links refused: a symbolic link
// where the file should be is access denied, not a bad path.
int OpenErrorNumber(int err, Links links) {
  return links == Links::Refused && err == ELOOP ? kAccessDenied : FileErrorNumber(err, kAccessDenied);
}

// The directory part of a located path, for the files made aside.
std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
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
  int fd = open(path.c_str(), O_RDONLY | kOpenFlags | LinkFlag(links));
  if (fd < 0) FatalFileError(OpenErrorNumber(errno, links), "open " + name_);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int err = errno;
    close(fd);
    FatalFileError(FileErrorNumber(err, kAccessDenied), "open " + name_);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    FatalFileError(kAccessDenied, "open " + name_);
  }
  fd_ = fd;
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

  // Read access for the look at the file's tail; O_APPEND puts every write
  // at the end, which after a cut is where the mark was.
  struct stat named;
  if (fstatat(AT_FDCWD, path_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(named.st_mode))
    Fail(operation, kAccessDenied);
  fd_ = open(path_.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | kOpenFlags);
  if (fd_ < 0) Fail(operation, OpenErrorNumber(errno, Links::Refused));
  struct stat st;
  if (fstat(fd_, &st) != 0) Fail(operation, FileErrorNumber(errno, kAccessDenied));
  if (!S_ISREG(st.st_mode) || MarkedReadOnly(st)) Fail(operation, kAccessDenied);

  off_t size = st.st_size;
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
  if (!Blocking(fd_)) Fail(operation, FileErrorNumber(errno, kAccessDenied));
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
  const std::size_t slash = path_.rfind('/');
  const std::string base = path_.substr(slash == std::string::npos ? 0 : slash + 1);
  std::string pattern = (dir == "." ? std::string() : dir) + "." + base + "-XXXXXX";
  fd_ = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) Fail("create", FileErrorNumber(errno, kAccessDenied));
  aside_ = pattern;
  const mode_t mask = umask(0);
  umask(mask);
  if (fchmod(fd_, 0666 & ~mask) != 0) Fail("create", FileErrorNumber(errno, kAccessDenied));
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

// Every byte in as few writes as the system takes. A short write is
// followed by the write that tells why (ENOSPC on a full disk, EFBIG past
// the size limit); a write that takes nothing at all is the same.
void TextWriter::WriteAll(const char* operation) {
  writing_ = true;
  std::size_t done = 0;
  while (done < buffer_.size()) {
    ssize_t n = write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(operation, FileErrorNumber(errno, kDiskWriteError));
    if (n == 0) Fail(operation, kDiskWriteError);
    done += static_cast<std::size_t>(n);
  }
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
}

// --- the directory lock

DirectoryLock::DirectoryLock() {
  fd_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) FatalFileError(FileErrorNumber(errno, kAccessDenied), "lock .");
  const std::int64_t start = ClockMonotonicMs();
  while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    if (err == EINTR) continue;
    if (err != EWOULDBLOCK || ClockMonotonicMs() - start >= kLockGiveUpMs) {
      close(fd_);
      fd_ = -1;
      FatalFileError(FileErrorNumber(err, kAccessDenied), "lock .");
    }
    // Another node holds it: sleep a little and try again. The pause ends
    // the door at once on a break, a lost carrier or an ending signal.
    DoorPause(kLockRetryMs);
  }
}

DirectoryLock::~DirectoryLock() {
  if (fd_ >= 0) close(fd_);  // closing the last descriptor releases the lock
}

}  // namespace ashtrek
