/*
 * Runs TitleMenu against queued keys and checks the whole output, piece by piece, against lists
 * joined from shared blocks. The fixture puts small title and story files in a scratch directory,
 * and a test adds files or removes one before the run. Keys are normally queued before Run, and
 * the recorded script or screen rows are compared after it. Each key list must end by leaving the
 * menu and answering the farewell's Enter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/session_state.h"
#include "game/game.h"
#include "support/case_name.h"
#include "support/game_script.h"
#include "support/scratch_dir.h"

namespace ashtrek {
namespace {

using test::Caption;
using test::GameScript;
using test::ScratchDir;
using Lines = std::vector<std::string>;

const std::string kPrompt = "                         Choice:";

// A file as DoorShowFile sends it: one piece per byte.
Lines Bytes(const std::string& s) {
  Lines out;
  for (char c : s) out.push_back(std::string(1, c));
  return out;
}

// Takes a by value, so shared blocks such as kMenu can be extended without being changed.
Lines Join(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class TitleMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    p.CallerSession();
    Session.BbsName = "The Keep";
    ScratchDir::Write("title.ans", "TITLE\r\n");
    ScratchDir::Write("ashtrek.ans", "STORY");
  }

  // Declared before p, so the directory exists first and is removed last.
  ScratchDir dir;
  GameScript p;
};

// Eight pieces: the seven bytes of title.ans, one by one, then the prompt as a single piece. It
// must match what SetUp writes.
const Lines kMenu = Join(Bytes("TITLE\r\n"), {kPrompt});
// The board name here must equal the BbsName that SetUp assigns.
const Lines kFarewell = {"\f",
                         "...Lucky for you, you're really not in the game, and you can\r\n",
                         "return to The Keep by pressing <ENTER>...",
                         "\r\n",
                         Caption("\xF9\xF9\xF9 Returning to The Keep \xF9\xF9\xF9"),
                         "\f"};

TEST_F(TitleMenuTest, TheStoryWaitsForEnterAndOnlyMenuKeysCount) {
  // The menu ignores x, 9, 0, 5 and Esc, and 2 opens the story. The first 4 falls into the story's
  // wait and does not leave the menu; Enter ends that wait. The second 4 leaves, and the last
  // Enter answers the farewell. The literal is split after \x1b because the 2 would otherwise be
  // read as part of the hex escape.
  p.Keys(
      "x905\x1b"
      "2"
      "4\r"
      "4"
      "\r");
  EXPECT_EQ(p.Run([] { TitleMenu(); }), std::nullopt);

  // The caption is expected once, though the menu is drawn again after the story.
  Lines expected = {Caption("\xF9\xF9\xF9 The Ashtrek \xF9\xF9\xF9")};
  expected = Join(expected, kMenu);
  expected = Join(expected, {Caption("The world as we know it has ended."),
                             Caption("Despite the years of desperate talking,"),
                             Caption("one day the big bombs started falling."), Caption("In the aftermath,"),
                             Caption("there are no victors..."), Caption("...only survivors.")});
  expected = Join(expected, Bytes("STORY"));
  expected = Join(expected, {"Press <ENTER> to continue...", "\r\n"});
  expected = Join(expected, kMenu);
  expected = Join(expected, kFarewell);
  EXPECT_EQ(p.Script(), expected);
  EXPECT_FALSE(p.KeyWaiting());
}

struct HallCase {
  const char* Name;
  std::function<void()> Setup;
  std::string Keys;
  Lines Shown;  // between the first menu and the second
};
// Listed by what it is, not as the bytes of the record.
void PrintTo(const HallCase& c, std::ostream* os) { *os << c.Name; }

// WithParamInterface adds the parameter alone; TestWithParam would bring in a second Test base
// beside the fixture's.
class HallTest : public TitleMenuTest, public ::testing::WithParamInterface<HallCase> {};

TEST_P(HallTest, ShowsTheFileOrTheEmptyHall) {
  const HallCase& c = GetParam();
  c.Setup();
  p.Keys(c.Keys);
  EXPECT_EQ(p.Run([] { TitleMenu(); }), std::nullopt);
  Lines expected = {Caption("\xF9\xF9\xF9 The Ashtrek \xF9\xF9\xF9")};
  expected = Join(expected, kMenu);
  expected = Join(expected, {Caption("\xF9\xF9\xF9 Hall of Survivors \xF9\xF9\xF9")});
  expected = Join(expected, c.Shown);
  expected = Join(expected, kMenu);
  expected = Join(expected, kFarewell);
  EXPECT_EQ(p.Script(), expected);
  EXPECT_FALSE(p.KeyWaiting());
}

const Lines kNobody = {Caption("Alas..."), Caption("...so far, nobody has survived the run.")};

// In "34\r" the 3 opens the Hall, the 4 leaves the menu and Enter answers the farewell. Present
// needs an extra Enter: its wait skips the x, and its text stops at \x1a, so Junk is not expected.
INSTANTIATE_TEST_SUITE_P(
    Hall, HallTest,
    ::testing::Values(
        // No wait for Enter: the next key is already the menu's.
        HallCase{"Empty", [] {}, "34\r", kNobody},
        HallCase{"ReadOnlyCountsAsAbsent", [] { ScratchDir::Write("survive.txt", "Somebody\r\n", 0444); },
                 "34\r", kNobody},
        // Only the regular file in the door directory is the Hall: a link
        // might lead to any file on the machine (a private one here).
        HallCase{"ALinkCountsAsAbsent",
                 [] {
                   std::filesystem::create_directory("private");
                   ScratchDir::Write("private/secret.txt", "Secret\r\n", 0600);
                   std::filesystem::create_symlink("private/secret.txt", "survive.txt");
                 },
                 "34\r", kNobody},
        HallCase{"ALinkToADeviceCountsAsAbsent",
                 [] { std::filesystem::create_symlink("/dev/zero", "survive.txt"); }, "34\r", kNobody},
        HallCase{"Present", [] { ScratchDir::Write("survive.txt", "Ann\r\n\x1aJunk"); }, "3x\r4\r",
                 Join(Join({"\f"}, Bytes("Ann\r\n")), {"Press <ENTER> to continue...", "\r\n"})}),
    test::CaseName{});

TEST_F(TitleMenuTest, ARunReturnsToTheMenu) {
  p.Keys(
      "16"
      "4\r");  // give up on the first day
  EXPECT_EQ(p.Run([] { TitleMenu(); }), std::nullopt);
  const Lines script = p.Script();
  const auto opening = std::find(script.begin(), script.end(), "Ashtrek v1.0 by Cinderfall Software\r\n");
  ASSERT_NE(opening, script.end());
  // Two pieces come between the menu's prompt and the run's opening line.
  EXPECT_EQ(*(opening - 3), kPrompt);
  const auto remark =
      std::find(script.begin(), script.end(), Caption("...Of course, this is only a game..."));
  ASSERT_NE(remark, script.end());
  // Comparing everything after the remark shows that the menu returns without its caption.
  EXPECT_EQ(Lines(remark + 1, script.end()), Join(kMenu, kFarewell));
}

TEST_F(TitleMenuTest, AMissingTitleFileIsReportedOnThePromptLine) {
  std::filesystem::remove("title.ans");
  // The report goes where the title caption left the cursor, the prompt
  // right behind it.
  std::string row, next;
  // No key is queued yet, so the rows are read while the menu waits, before the farewell's form
  // feed. The hook then queues the keys and unhooks itself, so they are queued once.
  p.OnIdle = [&] {
    row = p.RowText(12);
    next = p.RowText(13);
    p.Keys("4\r");
    p.OnIdle = nullptr;
  };
  EXPECT_EQ(p.Run([] { TitleMenu(); }), std::nullopt);
  const std::string caption = "\xF9\xF9\xF9 The Ashtrek \xF9\xF9\xF9";
  // 30 spaces, 19 caption characters and 25 of the report fill 74 columns, leaving 6 of the
  // 32-character prompt on this row and 26 on the next.
  EXPECT_EQ(row, std::string(30, ' ') + caption + "File title.ans not found." + kPrompt.substr(0, 6));
  EXPECT_EQ(next.substr(0, 26), kPrompt.substr(6));
}

}  // namespace
}  // namespace ashtrek
