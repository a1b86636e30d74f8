/*
 * Checks how WordSplitter picks a word by number, counting from 1, from text divided by blanks and
 * tabs, and how IsDelimiter matches single bytes.
 */
#include "door/word_splitter.h"

#include <gtest/gtest.h>

namespace ashtrek {
namespace {

// Runs of delimiters count as one, and leading ones are skipped. A number past the last word
// repeats that word, but gives nothing if a delimiter follows it: "2400 BAUD " with 3 is empty.
TEST(WordSplitterTest, WordsByNumber) {
  struct Case {
    const char* text;
    std::int16_t n;
    const char* word;
  } cases[] = {
      {"", 1, ""},
      {"", 3, ""},
      {"2400", 1, "2400"},
      {"2400", 2, "2400"},
      {"  \t2400 ", 1, "2400"},
      {"2400 ", 1, "2400"},
      {"2400 BAUD", 1, "2400"},
      {"2400 BAUD", 2, "BAUD"},
      {"2400 BAUD", 3, "BAUD"},
      {"2400 BAUD ", 3, ""},
      {"one\t  \ttwo", 2, "two"},
      {"one\t  \ttwo three", 2, "two"},
      {"9600,N,8,1", 1, "9600,N,8,1"},
      {"a b c", 0, "c"},
      {"a b c", -1, "c"},
      {" ", 1, ""},
  };
  WordSplitter words;
  for (const Case& c : cases) {
    words.SetText(c.text);
    EXPECT_EQ(words.GetWord(c.n), c.word) << '"' << c.text << "\" " << c.n;
  }
}

TEST(WordSplitterTest, GetWordLeavesTheTextAsItWas) {
  WordSplitter words;
  words.SetText("first second");
  EXPECT_EQ(words.GetWord(2), "second");
  EXPECT_EQ(words.GetWord(1), "first");
}

TEST(WordSplitterTest, IsDelimiterComparesBytes) {
  EXPECT_TRUE(IsDelimiter(' ', " \t"));
  EXPECT_TRUE(IsDelimiter('\t', " \t"));
  EXPECT_FALSE(IsDelimiter(',', " \t"));
  EXPECT_FALSE(IsDelimiter('a', "A"));
  EXPECT_FALSE(IsDelimiter(' ', ""));
  // 0xF9 is above 127, where a signed char turns negative, yet it must still match.
  EXPECT_TRUE(IsDelimiter(0xF9, Text::Char(0xF9)));
}

}  // namespace
}  // namespace ashtrek
