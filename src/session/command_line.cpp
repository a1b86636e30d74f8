#include "session/command_line.h"

#include <string_view>

#include "base/numbers.h"
#include "session/drop_file.h"

namespace ashtrek {
namespace {

bool Letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The option's name and what follows it in the word, without the "-", "--"
// or "/" in front; empty when the word is no option.
std::string_view OptionBody(std::string_view word) {
  std::size_t lead = 0;
  if (word.substr(0, 2) == "--")
    lead = 2;
  else if (!word.empty() && (word[0] == '-' || word[0] == '/'))
    lead = 1;
  if (lead == 0 || word.size() <= lead || !Letter(word[lead])) return {};
  return word.substr(lead);
}

bool StartsInAnyCase(std::string_view text, std::string_view upper) {
  if (text.size() < upper.size()) return false;
  for (std::size_t i = 0; i < upper.size(); ++i)
    if (Upper(text[i]) != upper[i]) return false;
  return true;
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
    const std::string_view body = OptionBody(args[i]);
    if (body.empty()) continue;
    Option option = Option::Unknown;
    std::string_view attached;
    for (const Named& named : kOptions) {
      if (!StartsInAnyCase(body, named.Name)) continue;
      option = named.What;
      attached = body.substr(named.Name.size());
      // A long name may have its value after "=", as "--line=stdio".
      if (named.Name.size() > 1 && !attached.empty() && attached.front() == '=') attached.remove_prefix(1);
      break;
    }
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
  if (first == "/L") {
    start.What = DoorStart::Kind::Local;
    return start;
  }
  if (first != "/l" && !OptionBody(first).empty()) return ReadOptions(args);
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
