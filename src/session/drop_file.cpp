#include "session/drop_file.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/door_start.h"
#include "base/exit_codes.h"
#include "base/numbers.h"
#include "base/session_state.h"
#include "door/files.h"
#include "door/word_splitter.h"
#include "machine/console.h"
#include "session/drop_formats.h"

namespace ashtrek {
namespace {

constexpr std::int32_t kFallbackSpeed = 19200;
constexpr std::int16_t kFallbackMinutes = 30;

bool SameNameInAnyCase(std::string_view name, std::string_view upper) {
  if (name.size() != upper.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upper[i]) return false;
  }
  return true;
}

// What the local screen shows when the drop file is missing.
const char* NotFoundText(DropFormat format) {
  switch (format) {
    case DropFormat::Door32Sys: return "DOOR32.SYS FILE NOT FOUND!";
    case DropFormat::DoorSys: return "DOOR.SYS FILE NOT FOUND!";
    case DropFormat::DorInfo: break;
  }
  return "DORINFO1.DEF FILE NOT FOUND!";
}

}  // namespace

std::string DropFileName() {
  if (!Start.DropFile.empty()) return Start.DropFile;
  const char* path = std::getenv("ASHTREK_DROPFILE");
  if (path && *path) return path;
  return "dorinfo1.def";
}

namespace {

// What follows the last slash.
std::string_view LastComponent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
}

// The path tried, as the sysop would look for it: from the root.
std::string FullPath(const std::string& path) {
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(path, ec);
  return ec ? path : full.string();
}

}  // namespace

DropFormat DropFileFormat(const std::string& path) {
  const std::string_view name = LastComponent(path);
  if (SameNameInAnyCase(name, "DOOR32.SYS")) return DropFormat::Door32Sys;
  if (SameNameInAnyCase(name, "DOOR.SYS")) return DropFormat::DoorSys;
  return DropFormat::DorInfo;
}

bool IsDropFileName(const std::string& path) {
  const std::string_view name = LastComponent(path);
  if (DropFileFormat(path) != DropFormat::DorInfo) return true;
  constexpr std::string_view kStem = "DORINFO", kEnd = ".DEF";
  return name.size() >= kStem.size() + kEnd.size() &&
         SameNameInAnyCase(name.substr(0, kStem.size()), kStem) &&
         SameNameInAnyCase(name.substr(name.size() - kEnd.size()), kEnd);
}

std::int32_t DropSpeed(WordSplitter& words, const Text& speedLine) {
  words.SetText(speedLine);
  int errorPos = 0;
  std::int32_t speed = TextToInt(words.GetWord(1), errorPos);
  const std::string& given = Start.Speed;
  if (given != "0") {
    speed = TextToInt(Text(given), errorPos);
    // An argument longer than a text would be read cut short.
    if (given.size() > Text::kMax) errorPos = static_cast<int>(Text::kMax) + 1;
  }
  return errorPos == 0 ? speed : kFallbackSpeed;
}

std::int16_t DropMinutes(const Text& minutesLine) {
  int errorPos = 0;
  const std::int32_t value = TextToInt(minutesLine, errorPos);
  // The allowance keeps the low 16 bits of the number.
  return errorPos == 0 ? static_cast<std::int16_t>(value) : kFallbackMinutes;
}

void DropPort(const Text& line, std::string_view end) {
  const std::string_view port = line.view();
  if (port.size() != 4 + end.size() || port.substr(0, 3) != "COM" || port.substr(4) != end) return;
  if (port[3] == '0')
    Session.LocalMode = true;
  else if (port[3] == '1')
    Session.ComPort = 1;
  else if (port[3] == '2')
    Session.ComPort = 2;
}

bool BlankText(const Text& text) { return text.view().find_first_not_of(' ') == std::string_view::npos; }

void ReadDropFile() {
  WordSplitter words;

  const FilePath path{DropFileName()};
  const DropFormat format = DropFileFormat(path.Path);
  if (!FileExists(path)) {
    const std::string notFound = NotFoundText(format);
    ConsoleWrite(Text(notFound + "\r\n"));
    const std::string full = FullPath(path.Path);
    ConsoleReport(notFound + " (" + full + ")");
    ConsoleHint("no drop file at " + full + " (name it with -D or ASHTREK_DROPFILE; see ashtrek(6))");
    ClockDelay(2000);
    EndProgram(kExitNoDropFile);
  }
  TextReader file(path);
  switch (format) {
    case DropFormat::Door32Sys: ReadDoor32Sys(file, words); break;
    case DropFormat::DoorSys: ReadDoorSys(file, words); break;
    case DropFormat::DorInfo: ReadDorInfo(file, words); break;
  }
  file.Close();
  // Boards write their software's name where the board's own belongs, or
  // none at all: the sysop may name the board instead.
  const char* board = std::getenv("ASHTREK_BOARD_NAME");
  if (board && *board) Session.BbsName = Text(board);
}

void ReadDorInfo(TextReader& file, WordSplitter& words) {
  Session.BbsName = file.ReadLine();
  file.ReadLine();  // the sysop's first name
  file.ReadLine();  // the sysop's last name
  DropPort(file.ReadLine(), "");

  Session.BaudRate = DropSpeed(words, file.ReadLine());

  file.ReadLine();  // unused
  // Boards that know only a handle write it on both name lines, or leave
  // the last name empty: the name is then the handle alone.
  const Text firstName = file.ReadLine();
  const Text lastName = file.ReadLine();
  Session.UserName = lastName.empty() || lastName == firstName ? firstName : firstName + " " + lastName;
  file.ReadLine();  // the caller's location
  file.ReadLine();  // the graphics mode: the output is ANSI in every case
  file.ReadLine();  // the security level

  Session.MinutesLeft = DropMinutes(file.ReadLine());
}

}  // namespace ashtrek
