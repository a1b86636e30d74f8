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

#include "machine/console.h"
#include "machine/machine.h"

namespace ashtrek {
namespace {

constexpr std::uint8_t kEndOfFileMark = 0x1A;
// Append looks for an end-of-file mark in this many bytes at the file's end.
constexpr std::size_t kAppendTail = 128;
// Writes are collected up to this size before they go to the file.
constexpr std::size_t kWriteBuffer = 4096;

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
  if (base.empty() || base.find('/') != std::string_view::npos ||
      base.find('\0') != std::string_view::npos)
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

bool Probe(const Located& where) {
  if (!where.Valid) return false;
  int fd = open(where.Path.c_str(), O_RDWR | kOpenFlags);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) != 0;
  if (close(fd) != 0) ok = false;
  return ok;
}

bool MarkedReadOnly(const struct stat& st) { return S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0; }

// Descriptors the writer may not use: directories, FIFOs and sockets.
bool WritableKind(const struct stat& st) { return S_ISREG(st.st_mode) || S_ISCHR(st.st_mode); }

bool Blocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

}  // namespace

int FileErrorNumber(int err, int otherwise) {
  switch (err) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EISDIR:
    case EEXIST:
    case EBUSY:
    case EWOULDBLOCK:
      return kAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EIO:
      return kDiskWriteError;
    default:
      return otherwise;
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

bool FileExists(const Text& name) { return Probe(LocateName(name)); }
bool FileExists(const FilePath& path) { return Probe(LocatePath(path)); }

Text DateText() {
  static constexpr const char* kDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                               "Thursday", "Friday", "Saturday"};
  ClockDay d = ClockDate();
  Text text = (d.DayOfWeek >= 0 && d.DayOfWeek < 7) ? kDayNames[d.DayOfWeek] : "";
  return text + ", " + Text(std::to_string(d.Month)) + "/" + Text(std::to_string(d.Day)) + "/" +
         Text(std::to_string(d.Year));
}

// --- reading

TextReader::TextReader(const Text& name) {
  Located where = LocateName(name);
  name_ = Shown(where, name.view());
  if (!where.Valid) FatalFileError(kPathNotFound, "open " + name_);
  Open(where.Path);
}

TextReader::TextReader(const FilePath& path) {
  Located where = LocatePath(path);
  name_ = Shown(where, path.Path);
  if (!where.Valid) FatalFileError(kPathNotFound, "open " + name_);
  Open(where.Path);
}

void TextReader::Open(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | kOpenFlags);
  if (fd < 0) FatalFileError(FileErrorNumber(errno, kAccessDenied), "open " + name_);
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

bool TextReader::AtEnd() {
  if (pos_ == len_ && !Fill()) return true;
  return buffer_[pos_] == kEndOfFileMark;
}

std::uint8_t TextReader::ReadByte() {
  if (AtEnd()) return kEndOfFileMark;
  return buffer_[pos_++];
}

Text TextReader::ReadLine() {
  std::string line;
  while (!AtEnd()) {
    std::uint8_t b = buffer_[pos_++];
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

TextWriter::TextWriter(const Text& name, Mode mode) {
  const char* operation = mode == Mode::Create ? "create" : "append";
  Located where = LocateName(name);
  name_ = Shown(where, name.view());
  if (!where.Valid) FatalFileError(kPathNotFound, std::string(operation) + " " + name_);
  const char* path = where.Path.c_str();

  bool existing = true;
  if (mode == Mode::Create) {
    // An existing file is opened first and emptied only once it is known
    // not to be marked read-only; a new one is created exclusively. A file
    // appearing between the two opens is taken as existing on the next try.
    for (int attempt = 0; fd_ < 0; ++attempt) {
      fd_ = open(path, O_WRONLY | kOpenFlags);
      if (fd_ >= 0) break;
      if (errno != ENOENT) Fail(operation, FileErrorNumber(errno, kAccessDenied));
      fd_ = open(path, O_WRONLY | O_CREAT | O_EXCL | kOpenFlags, 0666);
      if (fd_ >= 0) {
        existing = false;
        break;
      }
      // EEXIST again and again: a dangling link of that name, say.
      if (errno != EEXIST || attempt == 2) Fail(operation, FileErrorNumber(errno, kAccessDenied));
    }
  } else {
    // Read access for the look at the file's tail; O_APPEND puts every
    // write at the end, which after a cut is where the mark was.
    fd_ = open(path, O_RDWR | O_APPEND | kOpenFlags);
    if (fd_ < 0) Fail(operation, FileErrorNumber(errno, kAccessDenied));
  }

  struct stat st;
  if (fstat(fd_, &st) != 0) Fail(operation, FileErrorNumber(errno, kAccessDenied));
  if (existing && (!WritableKind(st) || MarkedReadOnly(st))) Fail(operation, kAccessDenied);

  if (existing && S_ISREG(st.st_mode)) {
    if (mode == Mode::Create) {
      if (ftruncate(fd_, 0) != 0) Fail(operation, FileErrorNumber(errno, kAccessDenied));
    } else {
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
      const unsigned char* mark = std::find(bytes, bytes + got, kEndOfFileMark);
      if (mark != bytes + got) {
        off_t cut = size - static_cast<off_t>(tail) + (mark - bytes);
        if (ftruncate(fd_, cut) != 0) Fail(operation, FileErrorNumber(errno, kAccessDenied));
      }
    }
  }
  if (!Blocking(fd_)) Fail(operation, FileErrorNumber(errno, kAccessDenied));
}

TextWriter::~TextWriter() {
  if (fd_ >= 0) close(fd_);
}

void TextWriter::Fail(const char* operation, int number) {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  buffer_.clear();
  FatalFileError(number, std::string(operation) + " " + name_);
}

void TextWriter::Write(std::string_view bytes) {
  if (fd_ < 0) return;
  buffer_.append(bytes);
  if (buffer_.size() >= kWriteBuffer) FlushBuffer();
}

void TextWriter::FlushBuffer() {
  std::size_t done = 0;
  while (done < buffer_.size()) {
    ssize_t n = write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A short write is followed by the write that tells why (ENOSPC when
    // the disk is full); a write that takes nothing at all is the same.
    if (n < 0) Fail("write", FileErrorNumber(errno, kDiskWriteError));
    if (n == 0) Fail("write", kDiskWriteError);
    done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
}

void TextWriter::Close() {
  if (fd_ < 0) return;
  FlushBuffer();
  int r = close(fd_);
  int err = errno;
  fd_ = -1;
  if (r != 0 && err != EINTR) FatalFileError(FileErrorNumber(err, kDiskWriteError), "close " + name_);
}

// --- the directory lock

DirectoryLock::DirectoryLock() {
  fd_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) FatalFileError(FileErrorNumber(errno, kAccessDenied), "lock .");
  while (flock(fd_, LOCK_EX) != 0) {
    int err = errno;
    if (err == EINTR) {
      // A signal woke the wait: the host may have to end the program.
      if (Host* host = TheMachine().TheHost) host->CheckSignals();
      continue;
    }
    close(fd_);
    fd_ = -1;
    FatalFileError(FileErrorNumber(err, kAccessDenied), "lock .");
  }
}

DirectoryLock::~DirectoryLock() {
  if (fd_ >= 0) close(fd_);  // closing the last descriptor releases the lock
}

}  // namespace ashtrek
