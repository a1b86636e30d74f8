// Hands out the words of a text by number.
#pragma once

#include <cstdint>

#include "base/text.h"

namespace ashtrek {

bool IsDelimiter(std::uint8_t c, const Text& set);

class WordSplitter {
 public:
  WordSplitter();
  void SetText(const Text& text);
  Text GetWord(std::int16_t n) const;

 private:
  Text text_;
  Text delimiters_;
};

}  // namespace ashtrek
