// The game played on the real binary by a sysop at the board's own
// terminal: the story, the empty Hall, a run given up, and the way back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/pty_session.h"
#include "support/scratch_dir.h"

#ifdef ASHTREK_HAVE_VTERM

namespace ashtrek::test {
namespace {

namespace fs = std::filesystem;

// Captions take one to two and a half seconds each; a scene of several
// needs room.
constexpr int kSceneMs = 40000;

// The cursor stands right behind a prompt that ends in this text (which
// may have wrapped from the row above: the prompt can follow other text).
bool AtPromptEnding(const PtySession& pty, const std::string& text) {
  auto trimmed = [](std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  const int cursorRow = pty.CursorRow();
  const std::string row = trimmed(pty.Row(cursorRow));
  if (pty.CursorColumn() < static_cast<int>(row.size()) + 1) return false;
  std::string line = row;
  if (cursorRow > 1 && row.size() < text.size()) line = pty.Row(cursorRow - 1) + row;
  return line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0;
}

bool WaitForPrompt(PtySession& pty, const std::string& text, int timeoutMs) {
  return pty.WaitFor([&] { return AtPromptEnding(pty, text); }, timeoutMs);
}

TEST(Game, ASysopReadsTheStoryVisitsTheHallGivesUpAndLeaves) {
  ScratchDir dir;
  std::error_code ec;
  for (const char* name : {"title.ans", "ashtrek.ans", "win.ans"})
    fs::copy_file(fs::path(ASHTREK_ART_DIR) / name, dir.Path() / name, ec);
  PtyOptions options;
  options.Args = {"/L"};
  options.WorkDir = dir.Path();
  PtySession pty(ASHTREK_BINARY, options);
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
  pty.Send("4");
  ASSERT_TRUE(WaitForPrompt(pty, "return to Some BBS by pressing <ENTER>...", 10000))
      << pty.ScreenText();
  EXPECT_TRUE(pty.WaitForText("...Lucky for you, you're really not in the game, and you can", 1000));
  pty.Send("\r");
  ASSERT_TRUE(pty.WaitForText("Returning to Some BBS", 10000)) << pty.ScreenText();
  auto status = pty.WaitExit(15000);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->Exited);
  EXPECT_EQ(status->Code, 0);
}

}  // namespace
}  // namespace ashtrek::test

#else

TEST(Game, ASysopReadsTheStoryVisitsTheHallGivesUpAndLeaves) {
  GTEST_SKIP() << "built without libvterm";
}

#endif  // ASHTREK_HAVE_VTERM
