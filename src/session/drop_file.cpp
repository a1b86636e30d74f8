#include "session/drop_file.h"

#include <filesystem>
#include <iterator>
#include <system_error>

#include "base/door_start.h"
#include "base/exit_codes.h"
#include "base/numbers.h"
#include "base/session_state.h"
#include "base/text.h"
#include "door/files.h"
#include "door/word_splitter.h"
#include "machine/console.h"
#include "session/drop_formats.h"

namespace ashtrek {
namespace {

constexpr std::int32_t kFallbackSpeed = 19200;
constexpr std::int16_t kFallbackMinutes = 30;

// The pattern's letters in any case; a "*" in it stands for any text.
bool MatchesInAnyCase(std::string_view name, std::string_view pattern) {
  const std::size_t star = pattern.find('*');
  if (star == std::string_view::npos) return SameInAnyCase(name, pattern);
  const std::string_view stem = pattern.substr(0, star), end = pattern.substr(star + 1);
  return name.size() >= stem.size() + end.size() && StartsInAnyCase(name, stem) && EndsInAnyCase(name, end);
}

}  // namespace

std::string DropFileName() {
  if (!Start.DropFile.empty()) return Start.DropFile;
  if (!Settings.DropFile.empty()) return Settings.DropFile;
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

const DropLayout& DropFileLayout(const std::string& path) {
  const std::string_view name = LastComponent(path);
  for (const DropLayout& layout : kDropLayouts)
    if (MatchesInAnyCase(name, layout.Name)) return layout;
  return kDropLayouts[std::size(kDropLayouts) - 1];
}

bool IsDropFileName(const std::string& path) {
  const std::string_view name = LastComponent(path);
  for (const DropLayout& layout : kDropLayouts)
    if (MatchesInAnyCase(name, layout.Name)) return true;
  return false;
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
  const DropLayout& layout = DropFileLayout(path.Path);
  if (!FileExists(path)) {
    const std::string notFound = layout.NotFound;
    ConsoleWrite(Text(notFound + "\r\n"));
    const std::string full = FullPath(path.Path);
    ConsoleReport(notFound + " (" + full + ")");
    ConsoleHint("no drop file at " + full + " (name it with -D or ASHTREK_DROPFILE; see ashtrek(6))");
    ClockDelay(2000);
    EndProgram(kExitNoDropFile);
  }
  TextReader file(path);
  layout.Read(file, words);
  file.Close();
  // Boards write their software's name where the board's own belongs, or
  // none at all: the sysop may name the board instead.
  if (!Settings.BoardName.empty()) Session.BbsName = Text(Settings.BoardName);
}

}  // namespace ashtrek
