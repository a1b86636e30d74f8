// WordSplitter on any text: GetWord for a spread of word numbers, and one
// the input picks, against the reference split at runs of blanks and tabs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "door/word_splitter.h"
#include "reference.h"

namespace {

constexpr std::int16_t kNumbers[] = {-32768, -1, 0, 1, 2, 3, 4, 7, 127, 128, 255, 32767};

void Compare(const ashtrek::WordSplitter& words, std::string_view text, std::int16_t n) {
  const ashtrek::Text got = words.GetWord(n);
  const std::string expected = ashtrek::reference::GetWord(text, n);
  FUZZ_CHECK(got.str() == expected, "word %d of \"%s\": \"%s\", the reference \"%s\"", n,
             std::string(text).c_str(), got.str().c_str(), expected.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const auto picked = static_cast<std::int16_t>(data[0] | data[1] << 8);
  std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  if (text.size() > ashtrek::Text::kMax) text = text.substr(0, ashtrek::Text::kMax);

  ashtrek::WordSplitter words;
  Compare(words, std::string_view(), 1);  // nothing set yet: the empty text
  words.SetText(ashtrek::Text(text));
  for (std::int16_t n : kNumbers) Compare(words, text, n);
  Compare(words, text, picked);

  const ashtrek::Text delimiters(" \t");
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<std::uint8_t>(text[i]);
    FUZZ_CHECK(ashtrek::IsDelimiter(c, delimiters) == (c == ' ' || c == '\t'), "IsDelimiter(%u)", c);
    FUZZ_CHECK(!ashtrek::IsDelimiter(c, ashtrek::Text()), "IsDelimiter(%u) with no delimiters", c);
  }
  return 0;
}
