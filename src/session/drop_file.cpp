#include "session/drop_file.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/exit_codes.h"
#include "base/numbers.h"
#include "base/session_state.h"
#include "door/files.h"
#include "door/word_splitter.h"
#include "machine/console.h"
#include "session/startup.h"

namespace ashtrek {
namespace {

constexpr std::int32_t kFallbackSpeed = 19200;
constexpr std::int16_t kFallbackMinutes = 30;

}  // namespace

std::string DropFileName() {
  const std::vector<std::string>& args = CommandArguments();
  if (args.size() >= 3) return args[2];
  const char* path = std::getenv("ASHTREK_DROPFILE");
  if (path && *path) return path;
  return "dorinfo1.def";
}

namespace {

// The path tried, as the sysop would look for it: from the root.
std::string FullPath(const std::string& path) {
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(path, ec);
  return ec ? path : full.string();
}

}  // namespace

void ReadDropFile() {
  WordSplitter words;

  const FilePath path{DropFileName()};
  if (!FileExists(path)) {
    ConsoleWrite("DORINFO1.DEF FILE NOT FOUND!\r\n");
    ConsoleReport("DORINFO1.DEF FILE NOT FOUND! (" + FullPath(path.Path) + ")");
    ClockDelay(2000);
    EndProgram(kExitNoDropFile);
  }
  TextReader file(path);

  Session.BbsName = file.ReadLine();
  file.ReadLine();  // the sysop's first name
  file.ReadLine();  // the sysop's last name
  const Text port = file.ReadLine();
  if (port == "COM0")
    Session.LocalMode = true;
  else if (port == "COM1")
    Session.ComPort = 1;
  else if (port == "COM2")
    Session.ComPort = 2;

  // The speed: the first word of the speed line, unless the board passed
  // a speed of its own as the first argument ("0" leaves it to this file).
  words.SetText(file.ReadLine());
  int errorPos = 0;
  Session.BaudRate = TextToInt(words.GetWord(1), errorPos);
  const std::vector<std::string>& args = CommandArguments();
  const std::string first = args.empty() ? std::string() : args.front();
  if (first != "0") {
    Session.BaudRate = TextToInt(Text(first), errorPos);
    // An argument longer than a text would be read cut short.
    if (first.size() > Text::kMax) errorPos = static_cast<int>(Text::kMax) + 1;
  }
  if (errorPos != 0) Session.BaudRate = kFallbackSpeed;

  file.ReadLine();  // unused
  // Boards that know only a handle write it on both name lines, or leave
  // the last name empty: the name is then the handle alone.
  const Text firstName = file.ReadLine();
  const Text lastName = file.ReadLine();
  Session.UserName = lastName.empty() || lastName == firstName ? firstName : firstName + " " + lastName;
  file.ReadLine();  // the caller's location
  file.ReadLine();  // the graphics mode: the output is ANSI in every case
  file.ReadLine();  // the security level

  const Text minutes = file.ReadLine();
  std::int32_t value = TextToInt(minutes, errorPos);
  // The allowance keeps the low 16 bits of the number.
  Session.MinutesLeft = errorPos == 0 ? static_cast<std::int16_t>(value) : kFallbackMinutes;

  file.Close();
}

}  // namespace ashtrek
