// ReadDropFile on any drop file.
//
// Input: byte 0 picks the first command-line argument from a table, the
// rest is the file, written as DORINFO1.DEF into a scratch directory that
// ASHTREK_DROPFILE points at in lower case (so the case-blind lookup takes
// part). The session record it leaves must match a reference reading of the
// same bytes, and the program must not end: the file is always there.
//
// The scratch directory is named by the drop-file variable rather than
// entered with chdir, so that libFuzzer's relative corpus and artifact
// paths keep working.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "headless_machine.h"
#include "reference.h"
#include "session/drop_file.h"
#include "base/session_state.h"
#include "session/startup.h"

namespace {

using namespace ashtrek;

const std::array<std::string, 9> kFirstArguments{
    "0", "38400", "2400x", "", " 9600", "$2580", "-1", "0 ", std::string(300, '0') + "1"};

std::string& FilePathName() {
  static std::string path;
  return path;
}

std::string& ScratchDir() {
  static std::string dir;
  return dir;
}

void WriteFile(std::string_view bytes) {
  int fd = open(FilePathName().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  FUZZ_CHECK(fd >= 0, "cannot write the drop file");
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    FUZZ_CHECK(n > 0, "short write of the drop file");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  close(fd);
}

// The first twelve lines as the reader sees them: up to the first 1Ah, each
// ended by CR with an optional LF after it, cut at 255 bytes, empty past
// the end.
std::vector<std::string> Lines(std::string_view file) {
  file = file.substr(0, file.find('\x1a'));
  std::vector<std::string> lines;
  std::size_t p = 0;
  while (lines.size() < 12) {
    if (p >= file.size()) {
      lines.emplace_back();
      continue;
    }
    std::size_t cr = file.find('\r', p);
    std::size_t stop = cr == std::string_view::npos ? file.size() : cr;
    lines.emplace_back(file.substr(p, std::min<std::size_t>(stop - p, Text::kMax)));
    p = cr == std::string_view::npos ? file.size() : cr + 1;
    if (p < file.size() && file[p] == '\n') ++p;
  }
  return lines;
}

SessionState Expected(std::string_view file, const std::string& firstArgument,
                      std::int16_t comPort) {
  const std::vector<std::string> line = Lines(file);
  SessionState s;
  s.ComPort = comPort;
  s.BbsName = Text(line[0]);
  if (line[3] == "COM0") s.LocalMode = true;
  if (line[3] == "COM1") s.ComPort = 1;
  if (line[3] == "COM2") s.ComPort = 2;

  reference::Converted speed = reference::TextToInt(reference::GetWord(line[4], 1));
  if (firstArgument != "0") {
    speed = firstArgument.size() > Text::kMax ? reference::Converted{0, 256}
                                              : reference::TextToInt(firstArgument);
  }
  s.BaudRate = speed.ErrorPos == 0 ? speed.Value : 19200;
  s.UserName = Text(line[6] + " " + line[7]);
  const reference::Converted minutes = reference::TextToInt(line[11]);
  s.MinutesLeft = minutes.ErrorPos == 0 ? static_cast<std::int16_t>(minutes.Value) : 30;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_dropfile.XXXXXX";
  FUZZ_CHECK(mkdtemp(dir.data()) != nullptr, "no scratch directory under %s", dir.c_str());
  FilePathName() = dir + "/DORINFO1.DEF";
  ScratchDir() = dir;
  const std::string asked = dir + "/dorinfo1.def";
  setenv("ASHTREK_DROPFILE", asked.c_str(), 1);
  std::atexit([] {
    unlink(FilePathName().c_str());
    rmdir(ScratchDir().c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string& first = kFirstArguments[data[0] % kFirstArguments.size()];
  const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
  WriteFile(file);

  headless::HeadlessMachine machine;
  SetCommandArguments({first});
  const std::int16_t comPort = static_cast<std::int16_t>(data[0] >> 4);
  Session.ComPort = comPort;
  try {
    ReadDropFile();
  } catch (const headless::ProgramEnded& end) {
    FUZZ_CHECK(false, "the reader ended the program with code %d", end.Code);
  }

  FUZZ_CHECK(Session.BbsName.size() <= Text::kMax && Session.UserName.size() <= Text::kMax,
             "names of %zu and %zu bytes", Session.BbsName.size(), Session.UserName.size());
  const SessionState want = Expected(file, first, comPort);
  FUZZ_CHECK(Session.BbsName == want.BbsName, "BbsName \"%s\", expected \"%s\"",
             Session.BbsName.str().c_str(), want.BbsName.str().c_str());
  FUZZ_CHECK(Session.UserName == want.UserName, "UserName \"%s\", expected \"%s\"",
             Session.UserName.str().c_str(), want.UserName.str().c_str());
  FUZZ_CHECK(Session.LocalMode == want.LocalMode && Session.ComPort == want.ComPort,
             "local %d port %d, expected local %d port %d", Session.LocalMode, Session.ComPort,
             want.LocalMode, want.ComPort);
  FUZZ_CHECK(Session.BaudRate == want.BaudRate, "BaudRate %d, expected %d", Session.BaudRate,
             want.BaudRate);
  FUZZ_CHECK(Session.MinutesLeft == want.MinutesLeft, "MinutesLeft %d, expected %d",
             Session.MinutesLeft, want.MinutesLeft);
  FUZZ_CHECK(machine.DelayedMs == 0, "the reader waited %llu ms",
             static_cast<unsigned long long>(machine.DelayedMs));
  return 0;
}
