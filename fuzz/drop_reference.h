// What the drop-file fuzz targets share: a scratch directory for the file,
// the file written there, its lines as the door's reader sees them, and a
// reference reading of the speed and the minutes.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/session_state.h"
#include "base/text.h"
#include "check.h"
#include "headless_machine.h"
#include "reference.h"
#include "session/drop_file.h"

namespace ashtrek::drop_reference {

// First command-line arguments to try: numbers, "0", and texts that are not
// (none of them an option).
inline const std::array<std::string, 9>& FirstArguments() {
  static const std::array<std::string, 9> args{
      "0", "38400", "2400x", "", " 9600", "$2580", "-1", "0 ", std::string(300, '0') + "1"};
  return args;
}

// A scratch directory under TMPDIR, removed with what is in it at exit;
// the path of the file as written there.
inline std::string& FilePathName() {
  static std::string path;
  return path;
}
inline std::string& ScratchDir() {
  static std::string dir;
  return dir;
}
inline void MakeScratchDir(const char* fileName) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_dropfile.XXXXXX";
  FUZZ_CHECK(mkdtemp(dir.data()) != nullptr, "no scratch directory under %s", dir.c_str());
  ScratchDir() = dir;
  FilePathName() = dir + "/" + fileName;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(ScratchDir(), ec);
  });
}

inline void WriteFile(std::string_view bytes) {
  int fd = open(FilePathName().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  FUZZ_CHECK(fd >= 0, "cannot write the drop file");
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    FUZZ_CHECK(n > 0, "short write of the drop file");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  close(fd);
}

// The first count lines as the reader sees them: up to the first 1Ah, each
// ended by CR LF, a CR alone or a LF alone, cut at 255 bytes, empty past
// the end.
inline std::vector<std::string> Lines(std::string_view file, std::size_t count) {
  file = file.substr(0, file.find('\x1a'));
  std::vector<std::string> lines;
  std::size_t p = 0;
  while (lines.size() < count) {
    if (p >= file.size()) {
      lines.emplace_back();
      continue;
    }
    const std::size_t end = file.find_first_of("\r\n", p);
    const std::size_t stop = end == std::string_view::npos ? file.size() : end;
    lines.emplace_back(file.substr(p, std::min<std::size_t>(stop - p, Text::kMax)));
    if (end == std::string_view::npos) {
      p = file.size();
    } else {
      p = end + 1;
      if (file[end] == '\r' && p < file.size() && file[p] == '\n') ++p;
    }
  }
  return lines;
}

// The speed: the speed line's first word, or the first argument unless it
// is "0"; 19200 when the one used is no number.
inline std::int32_t Speed(const std::string& line, const std::string& firstArgument) {
  reference::Converted speed = reference::TextToInt(reference::GetWord(line, 1));
  if (firstArgument != "0") {
    speed = firstArgument.size() > Text::kMax ? reference::Converted{0, 256}
                                              : reference::TextToInt(firstArgument);
  }
  return speed.ErrorPos == 0 ? speed.Value : 19200;
}

// The minutes line as a whole (its low 16 bits), 30 when it is no number.
inline std::int16_t Minutes(const std::string& line) {
  const reference::Converted minutes = reference::TextToInt(line);
  return minutes.ErrorPos == 0 ? static_cast<std::int16_t>(minutes.Value) : 30;
}

// The session record the reader left is the one expected, and it neither
// waited nor cut a name past 255 bytes.
inline void CheckSession(const SessionState& want, const headless::HeadlessMachine& machine) {
  FUZZ_CHECK(Session.BbsName.size() <= Text::kMax && Session.UserName.size() <= Text::kMax,
             "names of %zu and %zu bytes", Session.BbsName.size(), Session.UserName.size());
  FUZZ_CHECK(Session.BbsName == want.BbsName, "BbsName \"%s\", expected \"%s\"",
             Session.BbsName.str().c_str(), want.BbsName.str().c_str());
  FUZZ_CHECK(Session.UserName == want.UserName, "UserName \"%s\", expected \"%s\"",
             Session.UserName.str().c_str(), want.UserName.str().c_str());
  FUZZ_CHECK(Session.LocalMode == want.LocalMode && Session.ComPort == want.ComPort,
             "local %d port %d, expected local %d port %d", Session.LocalMode, Session.ComPort,
             want.LocalMode, want.ComPort);
  FUZZ_CHECK(Session.BaudRate == want.BaudRate, "BaudRate %d, expected %d", Session.BaudRate, want.BaudRate);
  FUZZ_CHECK(Session.MinutesLeft == want.MinutesLeft, "MinutesLeft %d, expected %d", Session.MinutesLeft,
             want.MinutesLeft);
  FUZZ_CHECK(Session.HandedLine == want.HandedLine, "HandedLine \"%s\", expected \"%s\"",
             Session.HandedLine.value_or("(none)").c_str(), want.HandedLine.value_or("(none)").c_str());
  FUZZ_CHECK(machine.DelayedMs == 0, "the reader waited %llu ms",
             static_cast<unsigned long long>(machine.DelayedMs));
}

// Reads the drop file; the program must not end, the file is always there.
inline void ReadWithoutEnding() {
  try {
    ReadDropFile();
  } catch (const headless::ProgramEnded& end) {
    FUZZ_CHECK(false, "the reader ended the program with code %d", end.Code);
  }
}

}  // namespace ashtrek::drop_reference
