#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "door/door_io.h"
#include "session/session_state.h"
#include "support/open_descriptors.h"
#include "support/scratch_dir.h"
#include "support/scripted_platform.h"

namespace ashtrek {
namespace {

using test::OpenDescriptors;
using test::ScratchDir;
using test::ScriptedPlatform;

// The shared sample art; ctest names its directory.
std::string SharedFixture(const char* name) {
  const char* shared = std::getenv("ASHTREK_SHARED_DIR");
  return shared ? std::string(shared) + "/fixtures/ansi/" + name : std::string();
}

class ShowFileTest : public ::testing::Test {
 protected:
  ShowFileTest() {
    Session.LocalMode = true;
    Session.MinutesLeft = 1000;
  }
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
  if (SharedFixture("").empty()) GTEST_SKIP() << "ASHTREK_SHARED_DIR is not set";
  for (const char* name : {"drm-col1.ans", "welcome.ans"}) {
    // The samples are read-only, which the display would call not found.
    std::filesystem::copy_file(SharedFixture(name), name);
    std::filesystem::permissions(name, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    std::string bytes = ScratchDir::Read(name);
    ASSERT_FALSE(bytes.empty()) << name;
    EXPECT_EQ(Show(name), OneByOne(bytes.substr(0, bytes.find('\x1a')))) << name;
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
