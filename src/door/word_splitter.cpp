/*
 * Splits a stored text at spaces and tabs, rescanning from its start for each word asked for.
 */
#include "door/word_splitter.h"

namespace ashtrek {

bool IsDelimiter(std::uint8_t c, const Text& set) {
  for (std::size_t i = 0; i < set.size(); ++i)
    if (set[i] == c) return true;
  return false;
}

WordSplitter::WordSplitter() : delimiters_(" \t") {}

void WordSplitter::SetText(const Text& text) { text_ = text; }

Text WordSplitter::GetWord(std::int16_t n) const {
  const Text t = text_;
  if (t.empty()) return Text();
  int count = 0;
  Text word;
  for (std::size_t j = 0; j < t.size(); ++j) {
    std::uint8_t c = t[j];
    if (IsDelimiter(c, delimiters_)) {
      // Only a non-empty run counts, so repeated delimiters add no word: in "go  north now",
      // number 2 gives "north".
      if (!word.empty()) ++count;
      if (count == n) return word;
      word = Text();
    } else {
      word.Append(c);
    }
  }
  return word;
}

}  // namespace ashtrek
