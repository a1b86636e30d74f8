// The game played on the real binary by a sysop at the board's own
// terminal: the story, the empty Hall, a run given up, and the way back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/e2e_helpers.h"
#include "support/pty_session.h"

#ifdef ASHTREK_HAVE_VTERM

namespace ashtrek::test {
namespace {

namespace fs = std::filesystem;

// Captions take one to two and a half seconds each; a scene of several
// needs room.
constexpr int kSceneMs = 40000;

TEST(Game, ASysopReadsTheStoryVisitsTheHallGivesUpAndLeaves) {
  ArtDir dir;
  PtySession pty(ASHTREK_BINARY, dir.Options());
  ASSERT_TRUE(pty.Started());

  ASSERT_TRUE(WaitForPrompt(pty, "Choice:", 10000)) << pty.ScreenText();
  EXPECT_EQ(pty.Row(25), " Time left: 31 minutes");

  // The story, then back to the menu with Enter.
  pty.Send("2");
  ASSERT_TRUE(pty.WaitForText("one day the big bombs started falling.", kSceneMs)) << pty.ScreenText();
  ASSERT_TRUE(WaitForPrompt(pty, "Press <ENTER> to continue...", kSceneMs)) << pty.ScreenText();
  pty.Send("\r");
  ASSERT_TRUE(WaitForPrompt(pty, "Choice:", 10000)) << pty.ScreenText();

  // Nobody has won here yet.
  pty.Send("3");
  ASSERT_TRUE(pty.WaitForText("Alas...", kSceneMs)) << pty.ScreenText();
  ASSERT_TRUE(pty.WaitForText("...so far, nobody has survived the run.", kSceneMs)) << pty.ScreenText();
  ASSERT_TRUE(WaitForPrompt(pty, "Choice:", 10000)) << pty.ScreenText();
  EXPECT_FALSE(fs::exists(dir.Path() / "survive.txt"));

  // A run, given up on its first day. The day may open with a random
  // encounter (several captions), and a puma may even end the run before
  // the day screen; then the menu comes back and the sysop starts again.
  bool atDayMenu = false;
  for (int attempt = 0; attempt < 5 && !atDayMenu; ++attempt) {
    const std::string menu = pty.ScreenText();
    pty.Send("1");
    ASSERT_TRUE(pty.WaitFor([&] { return pty.ScreenText() != menu; }, 10000)) << pty.ScreenText();
    ASSERT_TRUE(pty.WaitFor([&] { return AtPromptEnding(pty, "Choice:"); }, 2 * kSceneMs))
        << pty.ScreenText();
    atDayMenu = pty.ScreenText().find("    [6] Give up") != std::string::npos;
  }
  ASSERT_TRUE(atDayMenu) << pty.ScreenText();
  EXPECT_NE(pty.ScreenText().find("Number of days elapsed: 1"), std::string::npos) << pty.ScreenText();
  pty.Send("6");
  ASSERT_TRUE(pty.WaitForText("You give up.", 10000)) << pty.ScreenText();
  ASSERT_TRUE(pty.WaitForText("...they quickly devour you.", kSceneMs)) << pty.ScreenText();
  ASSERT_TRUE(pty.WaitForText("...Of course, this is only a game...", kSceneMs)) << pty.ScreenText();
  ASSERT_TRUE(WaitForPrompt(pty, "Choice:", kSceneMs)) << pty.ScreenText();

  // And back to the board.
  ASSERT_NO_FATAL_FAILURE(LeaveTheMenu(pty));
  EXPECT_NE(pty.ScreenText().find("...Lucky for you, you're really not in the game, and you can"),
            std::string::npos)
      << pty.ScreenText();
  ASSERT_TRUE(pty.WaitForText("Returning to Some BBS", 10000)) << pty.ScreenText();
  ExpectExitCode(pty.WaitExit(15000), 0);
}

}  // namespace
}  // namespace ashtrek::test

#else

TEST(Game, ASysopReadsTheStoryVisitsTheHallGivesUpAndLeaves) { GTEST_SKIP() << "built without libvterm"; }

#endif  // ASHTREK_HAVE_VTERM
