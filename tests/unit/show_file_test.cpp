#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/session_state.h"
#include "door/door_io.h"
#include "support/open_descriptors.h"
#include "support/scratch_dir.h"
#include "support/scripted_platform.h"

namespace ashtrek {
namespace {

using test::OpenDescriptors;
using test::ScratchDir;
using test::ScriptedPlatform;

class ShowFileTest : public ::testing::Test {
 protected:
  // A caller on the line: each byte shown is one piece sent.
  ShowFileTest() { Session.MinutesLeft = 1000; }
  std::vector<std::string> Show(const Text& name) {
    machine.Pieces.clear();
    DoorShowFile(name);
    return machine.Pieces;
  }
  static std::vector<std::string> OneByOne(const std::string& bytes) {
    std::vector<std::string> pieces;
    for (char c : bytes) pieces.emplace_back(1, c);
    return pieces;
  }

  ScriptedPlatform machine;
  ScratchDir dir;
};

TEST_F(ShowFileTest, AMissingOrReadOnlyFileIsReportedWithoutALineEnd) {
  ScratchDir::Write("title.ans", "art", 0444);
  EXPECT_EQ(Show("win.ans"), std::vector<std::string>{"File win.ans not found."});
  EXPECT_EQ(Show("title.ans"), std::vector<std::string>{"File title.ans not found."});
  DoorWrite("!");
  EXPECT_EQ(machine.RowText(1).substr(0, 49), "File win.ans not found.File title.ans not found.!");
}

// A file that is there but shown as not found is explained to the sysop,
// never to the caller; a file that is absent needs no word.
TEST_F(ShowFileTest, AFileThatIsThereButCannotBeUsedIsExplainedToTheSysop) {
  const std::string here = std::filesystem::canonical(dir.Path()).string();
  ScratchDir::Write("title.ans", "art", 0444);
  std::filesystem::create_directory("Win.ans");
  EXPECT_EQ(Show("ashtrek.ans"), std::vector<std::string>{"File ashtrek.ans not found."});
  EXPECT_EQ(Show("title.ans"), std::vector<std::string>{"File title.ans not found."});
  EXPECT_EQ(Show("win.ans"), std::vector<std::string>{"File win.ans not found."});
  EXPECT_EQ(machine.Notices,
            (std::vector<std::string>{
                "title.ans: " + here +
                    "/title.ans is there but has no write permission bits: shown to the caller "
                    "as not found",
                "win.ans: " + here +
                    "/Win.ans is there but is no regular file: shown to the caller as not found"}));
  // Root may open any file: the permission case needs another user.
  if (geteuid() == 0) return;
  ScratchDir::Write("ashtrek.ans", "art", 0200);  // writable, not readable
  EXPECT_EQ(Show("ashtrek.ans"), std::vector<std::string>{"File ashtrek.ans not found."});
  EXPECT_EQ(machine.Notices.back(),
            "ashtrek.ans: " + here + "/ashtrek.ans is there but is not readable and writable by user " +
                std::to_string(geteuid()) + " (Permission denied): shown to the caller as not found");
}

TEST_F(ShowFileTest, SendsEachByteUpToTheFirstMark) {
  struct Case {
    std::string bytes, shown;
  } cases[] = {
      {"", ""},
      {"\x1a", ""},
      {"\x1a\x1b[2J", ""},
      {"a\r\nb\r\n", "a\r\nb\r\n"},
      {"\x1b[1;31mX\x1aSAUCE", "\x1b[1;31mX"},
      {std::string("\0\n\r\x0c", 4), std::string("\0\n\r\x0c", 4)},
  };
  for (const Case& c : cases) {
    ScratchDir::Write("Title.ANS", c.bytes);
    EXPECT_EQ(Show("title.ans"), OneByOne(c.shown)) << ::testing::PrintToString(c.bytes);
  }
}

TEST_F(ShowFileTest, RealArtStopsBeforeItsTrailingRecord) {
  // The door's own screens, each followed by an end mark and the kind of
  // record drawing programs append: a comment block and a 128-byte record
  // that holds escape codes and a second end mark of its own.
  std::string sauce = "SAUCE00\x1b[2J\x1b[31mAshtrek\x1a";
  sauce.resize(124, '\0');
  sauce += std::string("\xff\x0c\r\n", 4);
  const std::string record =
      "\x1a"
      "COMNTdrawn for the door" +
      sauce;
  for (const char* name : {"title.ans", "ashtrek.ans", "win.ans"}) {
    const std::string art = ScratchDir::Read(std::filesystem::path(ASHTREK_ART_DIR) / name);
    ASSERT_GT(art.size(), 1000u) << name;
    ASSERT_EQ(art.find('\x1a'), std::string::npos) << name;
    ScratchDir::Write(name, art + record);
    EXPECT_EQ(Show(name), OneByOne(art)) << name;
  }
}

// The door's screens draw alike on BBS terminals, where ESC [2J also homes
// the cursor, and on xterm-like ones, where it stays put and a form feed is
// a line feed: each clear is followed by a home, and no form feed is used.
TEST(ScreenFiles, HomeTheCursorAfterEachClear) {
  for (const char* name : {"title.ans", "ashtrek.ans", "win.ans"}) {
    const std::string art = ScratchDir::Read(std::filesystem::path(ASHTREK_ART_DIR) / name);
    EXPECT_EQ(art.find('\x0c'), std::string::npos) << name;
    int clears = 0;
    for (auto at = art.find("\x1b[2J"); at != std::string::npos; at = art.find("\x1b[2J", at + 1)) {
      ++clears;
      const std::string after = art.substr(at + 4, 6);
      EXPECT_TRUE(after.starts_with("\x1b[H") || after == "\x1b[1;1H") << name << " at " << at;
    }
    EXPECT_EQ(clears, 1) << name;
  }
}

TEST_F(ShowFileTest, ALostCarrierEndsTheProgramMidFileWithTheFileClosed) {
  Session.LocalMode = false;
  Session.ComPort = 1;
  ScratchDir::Write("win.ans", "0123456789");
  machine.DropCarrierAfter = 4;
  int before = OpenDescriptors();
  EXPECT_EQ(machine.Run([] { DoorShowFile("win.ans"); }), 7);
  EXPECT_EQ(machine.Sent, "0123");
  EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
}  // namespace ashtrek
