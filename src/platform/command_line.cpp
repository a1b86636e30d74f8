/*
 * Gathers words byte by byte in one pass; none spans two arguments.
 */
#include "platform/command_line.h"

namespace ashtrek::linux_platform {

std::vector<std::string> CommandTailWords(int argc, const char* const* argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    std::string word;
    for (const char* p = argv[i]; p && *p; ++p) {
      // Where char is signed, bytes from 80h up would otherwise compare as negative and split
      // words.
      if (static_cast<unsigned char>(*p) <= 0x20) {
        if (!word.empty()) words.push_back(std::move(word));
        // A moved-from string's value is unspecified.
        word.clear();
      } else {
        word.push_back(*p);
      }
    }
    if (!word.empty()) words.push_back(std::move(word));
  }
  return words;
}

}  // namespace ashtrek::linux_platform
