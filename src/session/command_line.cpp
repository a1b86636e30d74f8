#include "session/command_line.h"

#include <optional>
#include <string_view>

#include "base/numbers.h"
#include "base/text.h"
#include "session/drop_file.h"

namespace ashtrek {
namespace {

bool Letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// An option's word without the "-", "--" or "/" in front: the name and
// what follows it. "--" is followed by a long name only.
struct OptionWord {
  std::string_view Body;
  bool LongOnly = false;
};

// None when the word is no option.
std::optional<OptionWord> ReadOptionWord(std::string_view word) {
  std::size_t lead = 0;
  if (word.substr(0, 2) == "--")
    lead = 2;
  else if (!word.empty() && (word[0] == '-' || word[0] == '/'))
    lead = 1;
  if (lead == 0 || word.size() <= lead || !Letter(word[lead])) return std::nullopt;
  return OptionWord{word.substr(lead), lead == 2};
}

enum class Option { Unknown, DropFile, Socket, Line, Local, Node, Speed };

struct Named {
  std::string_view Name;  // in upper case
  Option What;
};

// Longer names first: "-SOCKET" is not "-S" with a value "OCKET".
constexpr Named kOptions[] = {
    {"SOCKET", Option::Socket}, {"LINE", Option::Line}, {"D", Option::DropFile},
    {"S", Option::Socket},      {"H", Option::Socket},  {"C", Option::Line},
    {"N", Option::Node},        {"B", Option::Speed},   {"L", Option::Local},
};

DoorStart ReadOptions(const std::vector<std::string>& args) {
  DoorStart start;
  start.What = DoorStart::Kind::Door;
  start.Port = 1;
  start.Speed = std::string(1, '0');  // the drop file's
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::optional<OptionWord> word = ReadOptionWord(args[i]);
    if (!word) continue;
    Option option = Option::Unknown;
    std::string_view attached;
    bool equals = false;
    for (const Named& named : kOptions) {
      const bool longName = named.Name.size() > 1;
      if ((word->LongOnly && !longName) || !StartsInAnyCase(word->Body, named.Name)) continue;
      attached = word->Body.substr(named.Name.size());
      // A long name may have its value after "=", as "--line=stdio"; after
      // "--" the name stands whole ("--help" is no "-H").
      equals = longName && !attached.empty() && attached.front() == '=';
      if (equals) attached.remove_prefix(1);
      if (word->LongOnly && !equals && !attached.empty()) continue;
      option = named.What;
      break;
    }
    if (equals && attached.empty()) continue;  // "--line=" names nothing
    if (option == Option::Local) {
      if (!attached.empty()) continue;  // "-Lx" is no option the door knows
      start.What = DoorStart::Kind::Local;
      return start;
    }
    if (option == Option::Unknown) continue;
    std::string value;
    if (!attached.empty())
      value = std::string(attached);
    else if (i + 1 < args.size())
      value = args[++i];
    else
      continue;  // the value is missing
    switch (option) {
      case Option::DropFile: start.DropFile = value; break;
      case Option::Socket: start.Line = "fd:" + value; break;
      case Option::Line: start.Line = value; break;
      case Option::Speed: start.Speed = value; break;
      case Option::Node:
      case Option::Local:
      case Option::Unknown: break;
    }
  }
  return start;
}

}  // namespace

DoorStart ReadDoorStart(const std::vector<std::string>& args) {
  DoorStart start;
  if (args.empty()) return start;
  const std::string& first = args[0];
  // What a Linux user tries first. "-h" with a value after it stays the
  // door kits' -H N.
  if (first == "--help" || (first == "-h" && args.size() == 1)) {
    start.What = DoorStart::Kind::Help;
    return start;
  }
  if (first == "--version") {
    start.What = DoorStart::Kind::Version;
    return start;
  }
  if (first == "/L") {
    start.What = DoorStart::Kind::Local;
    return start;
  }
  if (first != "/l" && ReadOptionWord(first)) return ReadOptions(args);
  start.What = DoorStart::Kind::Door;
  start.Speed = first;
  if (args.size() >= 2) {
    int error = 0;
    start.Port = static_cast<std::int16_t>(TextToInt(Text(args[1]), error));
  } else {
    start.Port = 1;
  }
  if (args.size() >= 3 && IsDropFileName(args[2])) start.DropFile = args[2];
  return start;
}

}  // namespace ashtrek
