// The command tail's words and the line kept for the closing report.
#include <gtest/gtest.h>

#include "platform/command_line.h"
#include "platform/last_line.h"

namespace ashtrek::linux_platform {
namespace {

// The program name is dropped and each later argument may give several words or none: " 0\t2 "
// gives "0" and "2", while an empty argument gives nothing.
TEST(CommandTail, ArgumentsAreSplitAtBytesUpToSpace) {
  struct Case {
    std::vector<const char*> Argv;
    std::vector<std::string> Words;
  };
  const Case cases[] = {
      {{"ashtrek"}, {}},
      {{"ashtrek", "/L"}, {"/L"}},
      {{"ashtrek", "/L", "extra"}, {"/L", "extra"}},
      {{"ashtrek", " 0\t2 "}, {"0", "2"}},
      {{"ashtrek", "", "\x01\x1f"}, {}},
      {{"ashtrek", "19200\r\n"}, {"19200"}},
      {{"ashtrek", "\xf9\xff"}, {"\xf9\xff"}},  // high bytes are no separators
  };
  // These arrays have no closing null pointer, so the count alone marks their end.
  for (const Case& c : cases)
    EXPECT_EQ(CommandTailWords(static_cast<int>(c.Argv.size()), c.Argv.data()), c.Words);
}

TEST(LastLine, KeepsTheLineAsItReads) {
  struct Case {
    std::vector<std::string> Writes;  // "|" stands for a cursor move
    std::string Text;
  };
  // Backspace and CR move without erasing, so "abc\b\bX" reads "aXc". LF keeps the column, so "b"
  // after "a\n" lands in column two. Blank lines or spaces after a move leave the earlier text
  // standing.
  const Case cases[] = {
      {{"Choice:", "^C\r\n"}, "Choice:^C"},
      {{"Runtime error 005 at ", "open title.ans", ".\r\n"}, "Runtime error 005 at open title.ans."},
      {{"first\r\n", "\r\n"}, "first"},
      {{"abc\b\bX"}, "aXc"},
      {{"xyz\rA"}, "Ayz"},
      {{"a\nb"}, " b"},
      {{"bell\a\r\n"}, "bell"},
      {{"caption", "|", "caption", "|", "^C\r\n"}, "^C"},
      {{"old", "|", "   "}, "old"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    // Text and cursor carry over between writes, so each case needs a fresh object.
    LastLine line;
    for (const auto& w : c.Writes) {
      if (w == "|")
        line.Moved();
      else
        line.Written(w);
    }
    EXPECT_EQ(line.Text(), c.Text) << testing::PrintToString(c.Writes);
  }
}

// Runs of BS blank BS (how the emulator erases a line) are taken at once;
// fed byte by byte they take the plain way. Both keep the same line.
TEST(LastLine, BackspaceBlankRunsActAsTheirBytesOneByOne) {
  std::string steps;
  for (int i = 0; i < 90; ++i) steps += "\b \b";
  for (const std::string& before : {std::string(), std::string("abc"), std::string(85, 'x') + "yz"}) {
    for (std::size_t length :
         {std::size_t{1}, std::size_t{3}, std::size_t{5}, std::size_t{6}, std::size_t{240}, steps.size()}) {
      const std::string bytes = before + steps.substr(0, length) + "q";
      LastLine whole, single;
      whole.Written(bytes);
      for (char c : bytes) single.Written(std::string_view(&c, 1));
      EXPECT_EQ(whole.Text(), single.Text()) << before.size() << ", " << length;
      whole.Moved();
      single.Moved();
      whole.Written("   ");
      single.Written("   ");
      EXPECT_EQ(whole.Text(), single.Text()) << before.size() << ", " << length;
    }
  }
}

}  // namespace
}  // namespace ashtrek::linux_platform
