#include "door/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "machine/console.h"
#include "support/open_descriptors.h"
#include "support/scratch_dir.h"
#include "support/scripted_platform.h"

namespace ashtrek {
namespace {

using test::OpenDescriptors;
using test::ScratchDir;
using test::ScriptedPlatform;

class FilesTest : public ::testing::Test {
 protected:
  // The bytes a reader gives up to its end.
  std::string ReadAll(const Text& name) {
    TextReader r(name);
    std::string bytes;
    while (!r.AtEnd()) bytes.push_back(static_cast<char>(r.ReadByte()));
    r.Close();
    return bytes;
  }
  std::vector<std::string> ReadLines(const Text& name, int count) {
    TextReader r(name);
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) lines.push_back(r.ReadLine().str());
    r.Close();
    return lines;
  }
  void AppendNew(const Text& name, std::string_view bytes) {
    TextWriter w(name, TextWriter::Mode::Append);
    w.Write(bytes);
    w.Close();
  }
  // The first console row, cut after its last non-blank.
  std::string Report() {
    std::string row = machine.RowText(1);
    return row.substr(0, row.find_last_not_of(' ') + 1);
  }

  ScriptedPlatform machine;
  ScratchDir dir;
};

TEST_F(FilesTest, NamesMatchWhateverTheCaseOnDisk) {
  struct Case {
    const char* onDisk;
    const char* asked;
  } cases[] = {{"DORINFO1.DEF", "dorinfo1.def"}, {"Title.ANS", "title.ans"},
               {"survive.txt", "SURVIVE.TXT"}, {"win.ans", "win.ans"}};
  for (const Case& c : cases) {
    ScratchDir::Write(c.onDisk, c.onDisk);
    EXPECT_TRUE(FileExists(c.asked)) << c.asked;
    EXPECT_EQ(ReadAll(c.asked), c.onDisk);
    AppendNew(c.asked, "+");
    EXPECT_EQ(ScratchDir::Read(c.onDisk), std::string(c.onDisk) + "+");
  }
}

TEST_F(FilesTest, ExactSpellingWinsThenTheSmallestInByteOrder) {
  ScratchDir::Write("title.ans", "exact");
  ScratchDir::Write("Title.ans", "mixed");
  ScratchDir::Write("TITLE.ANS", "upper");
  EXPECT_EQ(ReadAll("title.ans"), "exact");
  EXPECT_EQ(ReadAll("Title.ans"), "mixed");
  EXPECT_EQ(ReadAll("tItLe.AnS"), "upper");
}

TEST_F(FilesTest, ANewFileIsCreatedInLowerCase) {
  TextWriter w("SURVIVE.TXT", TextWriter::Mode::Create);
  w.Write("x");
  w.Close();
  EXPECT_EQ(ScratchDir::Read("survive.txt"), "x");
  EXPECT_FALSE(ScratchDir::Exists("SURVIVE.TXT"));
}

TEST_F(FilesTest, TheProbeOpensOnlyWritableRegularFiles) {
  ScratchDir::Write("plain.txt", "x");
  ScratchDir::Write("empty.txt", "");
  ScratchDir::Write("locked.txt", "x", 0444);
  ASSERT_EQ(mkdir("folder", 0755), 0);
  ASSERT_EQ(mkfifo("pipe", 0666), 0);  // must not hang the probe
  ASSERT_EQ(symlink("/dev/null", "device"), 0);
  ASSERT_EQ(symlink("nowhere", "dangling"), 0);
  ASSERT_EQ(mkdir("sub", 0755), 0);
  ScratchDir::Write("sub/inner.txt", "x");

  struct Case {
    std::string name;
    bool exists;
  } cases[] = {{"plain.txt", true},  {"empty.txt", true},      {"PLAIN.TXT", true},
               {"missing.txt", false}, {"", false},          {"locked.txt", false},
               {"folder", false},    {"pipe", false},          {"device", false},
               {"dangling", false},  {"sub/inner.txt", false}, {"..", false},
               {".", false},         {std::string("plain.txt\0x", 11), false}};
  int before = OpenDescriptors();
  for (const Case& c : cases) EXPECT_EQ(FileExists(Text(c.name)), c.exists) << c.name;
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(FilesTest, ReadOnlyFilesAreNeverWrittenEvenByRoot) {
  for (auto mode : {TextWriter::Mode::Create, TextWriter::Mode::Append}) {
    ScratchDir::Write("Survive.txt", "kept\x1a", 0444);
    auto code = machine.Run([&] { TextWriter w("survive.txt", mode); });
    EXPECT_EQ(code, kAccessDenied);
    EXPECT_EQ(ScratchDir::Read("Survive.txt"), "kept\x1a");
    EXPECT_EQ(Report(), mode == TextWriter::Mode::Create ? "Runtime error 005 at create Survive.txt."
                                                         : "Runtime error 005 at append Survive.txt.");
    ConsoleClear();
    std::filesystem::remove("Survive.txt");
  }
}

TEST_F(FilesTest, ByteReadsStopBeforeTheFirstMark) {
  struct Case {
    std::string bytes, readable;
  } cases[] = {
      {"", ""},
      {"\x1a", ""},
      {"\x1a rest", ""},
      {"ab\r\ncd", "ab\r\ncd"},
      {"art\x1aSAUCE\x1a", "art"},
      // A mark just past the first block.
      {std::string(16384, 'x') + "\x1ay", std::string(16384, 'x')},
      {std::string(40000, '\0') + "\x1a", std::string(40000, '\0')},
  };
  for (const Case& c : cases) {
    ScratchDir::Write("screen.ans", c.bytes);
    EXPECT_EQ(ReadAll("screen.ans"), c.readable);
  }
  TextReader r("screen.ans");
  while (!r.AtEnd()) r.ReadByte();
  EXPECT_EQ(r.ReadByte(), 0x1A);
  EXPECT_TRUE(r.AtEnd());
}

TEST_F(FilesTest, LineReads) {
  const std::string longLine(300, 'L');
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\nb\r\n", {"a", "b", "", ""}},
      {"a\rb", {"a", "b", ""}},
      {"a\nb\rc", {"a\nb", "c"}},
      {"\r\n\n\r\n", {"", "\n", ""}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"ab\x1a\r\ncd", {"ab", "", ""}},
      {"a\r\x1a\nb", {"a", ""}},
      {longLine + "\r\nnext", {std::string(255, 'L'), "next"}},
      // CR at the end of one block, its LF at the start of the next.
      {std::string(16383, 'x') + "\r\nz", {std::string(255, 'x'), "z", ""}},
      {"", {"", ""}},
  };
  for (const Case& c : cases) {
    ScratchDir::Write("dorinfo1.def", c.bytes);
    EXPECT_EQ(ReadLines("dorinfo1.def", static_cast<int>(c.lines.size())), c.lines)
        << ::testing::PrintToString(c.bytes.substr(0, 20));
  }
}

TEST_F(FilesTest, AppendCutsAtAMarkInTheLast128BytesOnly) {
  auto with = [](std::size_t size, std::vector<std::size_t> marks) {
    std::string s(size, 'a');
    for (auto at : marks) s[at] = '\x1a';
    return s;
  };
  struct Case {
    std::string before, after;
  } cases[] = {
      {"", "NEW"},
      {"abc", "abcNEW"},
      {"abc\x1a", "abcNEW"},
      {"ab\x1a\x1a junk", "abNEW"},
      {"\x1a", "NEW"},
      {with(200, {10}), with(200, {10}) + "NEW"},
      {with(200, {10, 150, 180}), with(150, {10}) + "NEW"},
      {with(200, {72}), with(72, {}) + "NEW"},    // first byte of the last 128
      {with(200, {71}), with(200, {71}) + "NEW"},  // just before them
  };
  for (const Case& c : cases) {
    ScratchDir::Write("survive.txt", c.before);
    AppendNew("survive.txt", "NEW");
    EXPECT_EQ(ScratchDir::Read("survive.txt"), c.after) << c.before.size();
  }
}

TEST_F(FilesTest, CreateEmptiesAnExistingFileAndWritesEveryByte) {
  ScratchDir::Write("survive.txt", std::string(10000, 'o'));
  std::string expected;
  {
    TextWriter w("survive.txt", TextWriter::Mode::Create);
    for (int i = 0; i < 1000; ++i) {
      std::string line = "line " + std::to_string(i);
      w.Write(line);
      w.WriteLineEnd();
      expected += line + "\r\n";
    }
    w.Close();
  }
  EXPECT_EQ(ScratchDir::Read("survive.txt"), expected);
}

TEST_F(FilesTest, FailuresStopWithTheirNumberAndPlace) {
  ScratchDir::Write("plain.txt", "x");
  ASSERT_EQ(mkdir("folder", 0755), 0);
  struct Case {
    std::function<void()> body;
    int code;
    const char* report;
  } cases[] = {
      {[] { TextReader r("missing.txt"); }, kFileNotFound, "Runtime error 002 at open missing.txt."},
      {[] { TextWriter w("Missing.TXT", TextWriter::Mode::Append); }, kFileNotFound,
       "Runtime error 002 at append missing.txt."},
      {[] { TextReader r(FilePath{"plain.txt/inner"}); }, kPathNotFound,
       "Runtime error 003 at open plain.txt/inner."},
      {[] { TextReader r("sub/x"); }, kPathNotFound, "Runtime error 003 at open sub/x."},
      {[] { TextReader r("folder"); }, kAccessDenied, "Runtime error 005 at open folder."},
      {[] { TextWriter w("folder", TextWriter::Mode::Create); }, kAccessDenied,
       "Runtime error 005 at create folder."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(machine.Run(c.body), c.code) << c.report;
    EXPECT_EQ(Report(), c.report);
    // The same line for the sysop's log.
    EXPECT_EQ(machine.Reports, std::vector<std::string>{c.report});
    machine.Reports.clear();
    ConsoleClear();
  }
  EXPECT_FALSE(ScratchDir::Exists("missing.txt"));
}

TEST_F(FilesTest, AFullDiskStopsWith101) {
  ASSERT_EQ(symlink("/dev/full", "survive.txt"), 0);
  // A small write is held back and fails when it is flushed at Close; a
  // big one fails at once.
  for (std::size_t size : {std::size_t{5}, std::size_t{10000}}) {
    for (auto mode : {TextWriter::Mode::Create, TextWriter::Mode::Append}) {
      auto code = machine.Run([&] {
        TextWriter w("survive.txt", mode);
        w.Write(std::string(size, 'x'));
        w.Close();
      });
      EXPECT_EQ(code, kDiskWriteError);
      EXPECT_EQ(Report(), "Runtime error 101 at write survive.txt.");
      ConsoleClear();
    }
  }
}

TEST_F(FilesTest, ErrnoNumbers) {
  struct Case {
    int err, number;
  } cases[] = {{ENOENT, 2}, {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {EMFILE, 4}, {ENFILE, 4},
               {EACCES, 5}, {EPERM, 5},   {EROFS, 5},        {EISDIR, 5}, {ENOSPC, 101},
               {EDQUOT, 101}, {EIO, 101}};
  for (const Case& c : cases) EXPECT_EQ(FileErrorNumber(c.err, 77), c.number) << c.err;
  EXPECT_EQ(FileErrorNumber(EINVAL, 77), 77);
}

TEST_F(FilesTest, TheReportGoesToTheLocalScreenOnly) {
  const std::string place = "append " + std::string(300, 'p');
  EXPECT_EQ(machine.Run([&] { FatalFileError(4, place); }), 4);
  EXPECT_TRUE(machine.Sent.empty());
  std::string shown;
  for (int row = 1; row <= 5; ++row) shown += machine.RowText(row);
  EXPECT_EQ(shown.substr(0, 21 + place.size() + 1), "Runtime error 004 at " + place + ".");
  EXPECT_EQ(machine.Reports, std::vector<std::string>{"Runtime error 004 at " + place + "."});
  EXPECT_EQ(ConsoleColumn(), 1);  // after the line end
}

TEST_F(FilesTest, DateText) {
  struct Case {
    ClockDay day;
    const char* text;
  } cases[] = {{{1996, 3, 5, 2}, "Tuesday, 3/5/1996"},
               {{1999, 12, 31, 5}, "Friday, 12/31/1999"},
               {{2024, 9, 1, 0}, "Sunday, 9/1/2024"},
               {{2001, 1, 10, 3}, "Wednesday, 1/10/2001"},
               {{2000, 2, 26, 6}, "Saturday, 2/26/2000"}};
  for (const Case& c : cases) {
    machine.Date = c.day;
    EXPECT_EQ(DateText(), c.text);
  }
}

TEST_F(FilesTest, TheDirectoryLockExcludesOtherHoldersUntilReleased) {
  int other = open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(other, 0);
  {
    DirectoryLock lock;
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
  }
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  close(other);
}

}  // namespace
}  // namespace ashtrek
