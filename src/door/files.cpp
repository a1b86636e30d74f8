#include "door/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/control_bytes.h"
#include "base/exit_codes.h"
#include "base/session_state.h"
#include "link/fossil.h"
#include "machine/console.h"
#include "machine/machine.h"

namespace ashtrek {
namespace {

// Append looks for an end-of-file mark in this many bytes at the file's end.
constexpr std::size_t kAppendTail = 128;
// A file built aside by name is ".NAME-" and kAsideSuffix letters and
// digits; one older than this many seconds is what a killed door left
// behind.
constexpr std::int64_t kLeftoverAgeS = 60;

Files& TheFiles() { return *TheMachine().TheFiles; }

std::uint8_t LowerCase(std::uint8_t b) { return (b >= 'A' && b <= 'Z') ? b + 32 : b; }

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

  FileFacts facts;
  if (TheFiles().Look(found.Path, Links::Refused, facts) == 0) return found;

  std::string best;
  std::vector<std::string> entries;
  TheFiles().List(dir, entries);
  for (const std::string& entry : entries)
    if (SameInAnyCase(entry, base) && (best.empty() || entry < best)) best = entry;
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

constexpr unsigned kWriteBits = 0222;

bool MarkedReadOnly(const FileFacts& facts) { return facts.Regular && (facts.Mode & kWriteBits) == 0; }

// The directory part of a located path, for the files made aside.
std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

std::string BaseOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The hidden name a new file is built under where the system has no
// unnamed files: ".NAME-" and kAsideSuffix letters and digits.
std::string AsidePrefix(const std::string& path) {
  std::string prefix = ".";
  prefix += BaseOf(path);
  prefix += '-';
  return prefix;
}

// The error number of a failed open with links refused: a symbolic link
// where the file should be is access denied, not a bad path.
int OpenErrorNumber(int err, Links links) {
  return links == Links::Refused && err == ELOOP ? kAccessDenied : FileErrorNumber(err, kAccessDenied);
}

bool Probe(const Located& where, Links links) {
  if (!where.Valid) return false;
  FileFacts facts;
  int err = 0;
  std::unique_ptr<OpenFile> file = TheFiles().Open(where.Path, FileAccess::ReadWrite, links, facts, err);
  if (!file) return false;
  bool ok = (facts.Mode & kWriteBits) != 0;
  if (file->Close() != 0) ok = false;
  return ok;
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
  FileFacts facts;
  return where.Valid && TheFiles().Look(where.Path, Links::Refused, facts) == 0;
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
  FileFacts facts;
  int err = 0;
  file_ = TheFiles().Open(path, FileAccess::Read, links, facts, err);
  if (!file_) FatalFileError(OpenErrorNumber(err, links), "open " + name_);
}

TextReader::~TextReader() = default;

bool TextReader::Fill() {
  if (eof_ || !file_) return false;
  std::size_t got = 0;
  const int err = file_->Read(buffer_, sizeof buffer_, got);
  if (err != 0) {
    file_.reset();
    FatalFileError(FileErrorNumber(err, kDiskWriteError), "read " + name_);
  }
  if (got == 0) {
    eof_ = true;
    return false;
  }
  pos_ = 0;
  len_ = got;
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
  if (!file_) return;
  const int err = file_->Close();
  file_.reset();
  eof_ = true;
  pos_ = len_ = 0;
  if (err != 0) FatalFileError(FileErrorNumber(err, kDiskWriteError), "close " + name_);
}

// --- writing

TextWriter::TextWriter(const Text& name, Mode mode) : mode_(mode) {
  const char* operation = mode == Mode::Create ? "create" : "append";
  Located where = LocateName(name);
  name_ = Shown(where, name.view());
  if (!where.Valid) FatalFileError(kPathNotFound, std::string(operation) + " " + name_);
  path_ = where.Path;
  int err = 0;

  if (mode == Mode::Create) {
    // Nothing that has the name is ever replaced: not a file of any kind,
    // not a symbolic link, not even a dangling one.
    FileFacts facts;
    err = TheFiles().Look(path_, Links::Refused, facts);
    if (err == 0) Fail(operation, kAccessDenied);
    if (err != ENOENT) Fail(operation, FileErrorNumber(err, kAccessDenied));
    // The bytes go to a file aside, which gets the name at Close.
    file_ = TheFiles().Create(DirectoryOf(path_), AsidePrefix(path_), err);
    if (!file_) Fail(operation, FileErrorNumber(err, kAccessDenied));
    return;
  }

  // Read access for the look at the file's tail. The bytes go at the end
  // the file has now, as its own record gives it, or where a mark was cut:
  // at an offset, not by appending, which a file shared over NFS does not
  // keep. The callers hold the file's lock.
  FileFacts facts;
  file_ = TheFiles().Open(path_, FileAccess::ReadWrite, Links::Refused, facts, err);
  if (!file_) Fail(operation, OpenErrorNumber(err, Links::Refused));
  if (MarkedReadOnly(facts)) Fail(operation, kAccessDenied);
  // A file of more than one name is not written by a door running as
  // root: where fs.protected_hardlinks is off, anyone may have linked any
  // file of the file system there.
  if (facts.Names > 1 && TheFiles().UserId() == 0) Fail(operation, kAccessDenied);

  const std::int64_t size = facts.Size;
  const std::size_t tail = static_cast<std::size_t>(std::min<std::int64_t>(size, kAppendTail));
  unsigned char bytes[kAppendTail];
  std::size_t got = 0;  // short when the file shrank meanwhile: what was read is looked at
  err = file_->ReadAt(bytes, tail, size - static_cast<std::int64_t>(tail), got);
  if (err != 0) Fail(operation, FileErrorNumber(err, kDiskWriteError));
  start_ = size;
  const unsigned char* mark = std::find(bytes, bytes + got, kEndOfFileMark);
  if (mark != bytes + got) {
    start_ = size - static_cast<std::int64_t>(tail) + (mark - bytes);
    err = file_->Truncate(start_);
    if (err != 0) Fail(operation, FileErrorNumber(err, kAccessDenied));
  }
}

TextWriter::~TextWriter() = default;

void TextWriter::Fail(const char* operation, int number) {
  // An append that did not get through is taken back whole.
  if (file_ && mode_ == Mode::Append && writing_) (void)file_->Truncate(start_);
  file_.reset();
  buffer_.clear();
  FatalFileError(number, std::string(operation) + " " + name_);
}

void TextWriter::Write(std::string_view bytes) {
  if (file_) buffer_.append(bytes);
}

// Every byte at the end the file had (a new file's start), then onto the
// disk.
void TextWriter::WriteAll(const char* operation) {
  writing_ = true;
  int err = file_->WriteAt(buffer_, start_);
  if (err != 0)
    Fail(operation, err == OpenFile::kTookNothing ? kDiskWriteError : FileErrorNumber(err, kDiskWriteError));
  err = file_->Sync();
  if (err != 0) Fail(operation, FileErrorNumber(err, kDiskWriteError));
}

void TextWriter::Close() {
  if (!file_) return;
  WriteAll("write");
  // A new file gets its name once every byte is on the disk. A name taken
  // meanwhile is access denied, and the file stays unnamed.
  if (mode_ == Mode::Create) {
    const int err = file_->Name(path_);
    if (err != 0) Fail("create", FileErrorNumber(err, kAccessDenied));
  }
  buffer_.clear();
  int err = file_->Close();
  file_.reset();
  if (err != 0) FatalFileError(FileErrorNumber(err, kDiskWriteError), "close " + name_);
  // The new name onto the disk too, so that a first win outlives a power
  // cut. (The file itself is closed first: one fewer descriptor is needed
  // at once.) A failure leaves the file named, but not known to be kept.
  if (mode_ == Mode::Create) {
    err = TheFiles().SyncDirectory(DirectoryOf(path_));
    if (err != 0) FatalFileError(FileErrorNumber(err, kDiskWriteError), "create " + name_);
  }
}

// --- the lock over a shared file

namespace {

// The lock file's mode: reading and writing for its owner, and for the
// group and the others where the guarded file (a new one's mode while there
// is none) lets them write; nothing where it does not: a read lock, which
// holds off every writer, needs only read access.
unsigned LockFileMode(const std::string& guarded) {
  FileFacts facts;
  const unsigned file = TheFiles().Look(guarded, Links::Refused, facts) == 0 && facts.Regular
                            ? facts.Mode
                            : TheFiles().NewFileMode();
  constexpr unsigned kOwner = 0600, kGroupWrites = 0020, kGroup = 0060, kOthersWrite = 0002, kOthers = 0006;
  unsigned mode = kOwner;
  if (file & kGroupWrites) mode |= kGroup;
  if (file & kOthersWrite) mode |= kOthers;
  return mode;
}

// The lock file of a file: its name with ".lck" for its extension.
Text LockFileName(const Text& guarded) {
  std::string name = guarded.str();
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot != 0) name.resize(dot);
  return Text(name + ".lck");
}

// Another node holds the lock: a pause on the machine's clock before the
// next try, which ends the door at once on a break, an ending signal or,
// in door mode, a lost carrier, as any wait of the door does.
void PauseBeforeTryingAgain() {
  ClockDelay(kLockRetryMs);
  ConsoleCheckBreak();
  const auto port = static_cast<std::uint8_t>(Session.ComPort);
  if (!Session.LocalMode && !FossilCarrier(port)) EndProgram(kExitCarrierLost);
}

}  // namespace

FileLock::FileLock(const Text& guarded) {
  const Text lockName = LockFileName(guarded);
  const Located where = LocateName(lockName);
  const std::string place = "lock " + Shown(where, lockName.view());
  if (!where.Valid) FatalFileError(kPathNotFound, place);
  const Located file = LocateName(guarded);
  int err = 0;
  file_ = TheFiles().OpenOrMake(where.Path, LockFileMode(file.Valid ? file.Path : std::string()), err);
  if (!file_) FatalFileError(OpenErrorNumber(err, Links::Refused), place);
  const std::int64_t start = ClockMonotonicMs();
  while ((err = file_->TryLock()) != 0) {
    const bool held = err == EWOULDBLOCK;
    if (!held || ClockMonotonicMs() - start >= kLockGiveUpMs) {
      file_.reset();
      FatalFileError(held ? kAccessDenied : FileErrorNumber(err, kAccessDenied), place);
    }
    PauseBeforeTryingAgain();
  }
}

FileLock::~FileLock() = default;  // closing the lock file releases the lock

// --- what a door killed while it built a file aside left behind

void RemoveLeftovers(const Text& name) {
  const Located where = LocateName(name);
  if (!where.Valid) return;
  const std::string prefix = AsidePrefix(where.Path);
  const std::string dir = DirectoryOf(where.Path);
  std::vector<std::string> entries;
  if (TheFiles().List(dir, entries) != 0) return;
  const auto letterOrDigit = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  };
  for (const std::string& entry : entries) {
    if (entry.size() != prefix.size() + kAsideSuffix || !StartsInAnyCase(entry, prefix)) continue;
    if (!std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(prefix.size()), entry.end(), letterOrDigit))
      continue;
    const std::string path = (dir == "." ? std::string() : dir) + entry;
    FileFacts facts;
    if (TheFiles().Look(path, Links::Refused, facts) != 0 || !facts.Regular) continue;
    if (facts.AgeS > kLeftoverAgeS) TheFiles().Remove(path);
  }
}

// --- descriptors

int SpareDescriptors(int most) { return TheFiles().SpareDescriptors(most); }

// What keeps the probe from a file that is there, for the sysop: kept apart
// from the probe, which it only explains.
std::string WhyNotUsable(const Text& name, Links links) {
  const Located where = LocateName(name);
  FileFacts facts;
  if (!where.Valid || TheFiles().Look(where.Path, links, facts) != 0) return {};
  std::string full = where.Path;
  if (full.front() != '/') {
    const std::string cwd = TheFiles().CurrentDirectory();
    if (!cwd.empty()) full = cwd + "/" + full;
  }
  std::string why;
  if (!facts.Regular) {
    why = "is no regular file";
  } else if (MarkedReadOnly(facts)) {
    why = "has no write permission bits";
  } else {
    FileFacts opened;
    int err = 0, readErr = 0;
    if (TheFiles().Open(where.Path, FileAccess::ReadWrite, links, opened, err)) return {};
    const bool readable = TheFiles().Open(where.Path, FileAccess::Read, links, opened, readErr) != nullptr;
    why = std::string("is not ") + (readable ? "writable" : "readable and writable") + " by user " +
          std::to_string(TheFiles().UserId()) + " (" + std::strerror(err) + ")";
  }
  return full + " is there but " + why;
}

}  // namespace ashtrek
