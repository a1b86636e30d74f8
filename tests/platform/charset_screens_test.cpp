// One game, sent at once to a BBS terminal and to a UTF-8 terminal: the
// door's own code plays it on the scripted machine (virtual clock, fixed
// draws, keys from the local keyboard), and every byte it writes goes out
// through two real line drivers, one with the bytes as they are (cp437),
// one translating them (utf-8), each on a socket to its caller's terminal.
// Whenever the door stops to pause or to wait for a key, both terminals
// must show the same screen, cell for cell: the title, every caption, the
// story picture, the Hall, the day's reports, the farewell.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/session_state.h"
#include "game/game.h"
#include "link/fossil.h"
#include "machine/machine.h"
#include "platform/line_driver.h"
#include "support/caller_line.h"
#include "support/scratch_dir.h"
#include "support/scripted_platform.h"

#ifdef ASHTREK_HAVE_VTERM

namespace ashtrek::test {
namespace {

using linux_platform::Charset;
using linux_platform::MakeLineDriver;

// The two drivers as one: every call goes to both, the second driver's for
// the next port (its own ASHTREK_COM<n>); the first one's answer counts.
class BothLines final : public FossilDriver {
 public:
  BothLines(FossilDriver& first, FossilDriver& second) : first_(first), second_(second) {}
  void Interrupt(FossilRegisters& regs) override {
    FossilRegisters other = regs;
    other.DX = static_cast<std::uint16_t>(other.DX + 1);
    second_.Interrupt(other);
    first_.Interrupt(regs);
  }
  bool Flush(int timeoutMs) override {
    const bool second = second_.Flush(timeoutMs);
    return first_.Flush(timeoutMs) && second;
  }
  int WaitFd() const override { return first_.WaitFd(); }
  void WaitToSend(int timeoutMs) override {
    first_.WaitToSend(timeoutMs);
    second_.WaitToSend(timeoutMs);
  }
  void Release() override {
    first_.Release();
    second_.Release();
  }

 private:
  FossilDriver& first_;
  FossilDriver& second_;
};

// Where the two screens first differ, or "" when they are the same.
std::string Difference(const CallerLine& bbs, const CallerLine& utf8) {
  std::ostringstream out;
  if (bbs.CursorRow() != utf8.CursorRow() || bbs.CursorColumn() != utf8.CursorColumn())
    out << "the cursor at " << bbs.CursorColumn() << "," << bbs.CursorRow() << " and " << utf8.CursorColumn()
        << "," << utf8.CursorRow() << "\n";
  for (int row = 1; row <= 25 && out.tellp() == 0; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const ScreenCell a = bbs.Cell(column, row), b = utf8.Cell(column, row);
      if (a.Text != b.Text || a.Foreground != b.Foreground || a.Background != b.Background ||
          a.Bold != b.Bold || a.Blink != b.Blink || a.Reverse != b.Reverse) {
        out << "column " << column << ", row " << row << ": \"" << a.Text << "\" and \"" << b.Text << "\"\n";
        break;
      }
    }
  }
  if (out.tellp() == 0) return "";
  return out.str() + "-- BBS terminal:\n" + bbs.ScreenText() + "-- UTF-8 terminal:\n" + utf8.ScreenText();
}

// A prompt of the game: what its screen shows, and the caller's answer.
struct Prompt {
  std::string Shows;  // UTF-8, somewhere on the screen
  std::string Key;
};

class TwoTerminals : public ScriptedPlatform {
 public:
  TwoTerminals(CallerLine& bbs, CallerLine& utf8, std::deque<Prompt> prompts)
      : bbs_(bbs), utf8_(utf8), prompts_(std::move(prompts)) {
    OnIdle = [this] {
      Compare("a prompt");
      if (prompts_.empty()) return;
      const Prompt next = prompts_.front();
      prompts_.pop_front();
      EXPECT_NE(utf8_.ScreenText().find(next.Shows), std::string::npos) << "waiting for " << next.Key << ":\n"
                                                                        << utf8_.ScreenText();
      Keys(next.Key);
    };
  }
  void Delay(std::uint32_t milliseconds) override {
    ScriptedPlatform::Delay(milliseconds);
    Compare("a pause of " + std::to_string(milliseconds) + " ms");
  }
  // What the door has handed over so far, on both screens.
  void Compare(const std::string& where) {
    bbs_.Pump(0);
    utf8_.Pump(0);
    ++compared_;
    const std::string difference = Difference(bbs_, utf8_);
    if (!difference.empty() && differences_++ < 3) ADD_FAILURE() << "at " << where << ": " << difference;
    rows12_.push_back(utf8_.Row(12));
  }
  int Compared() const { return compared_; }
  bool AllPromptsSeen() const { return prompts_.empty(); }
  // Row 12, where captions stand, at each comparison.
  const std::vector<std::string>& CaptionRows() const { return rows12_; }

 private:
  CallerLine& bbs_;
  CallerLine& utf8_;
  std::deque<Prompt> prompts_;
  int compared_ = 0;
  int differences_ = 0;
  std::vector<std::string> rows12_;
};

int DoorEnd(int sv[2]) {
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return -1;
  return sv[0];
}

TEST(CharsetScreens, AUtf8TerminalShowsEveryScreenAsABbsTerminalDoes) {
  ScratchDir dir;
  for (const char* name : {"title.ans", "ashtrek.ans", "win.ans"})
    std::filesystem::copy_file(std::filesystem::path(ASHTREK_ART_DIR) / name, dir.Path() / name);
  // A Hall with the code page's letters and the glyphs of control bytes
  // (a heart, arrows, a house), as a sysop may have edited it.
  ScratchDir::Write("survive.txt",
                    "\x1b[1;31m\r\n        \xf9\xf9\xf9 Hall of Survivors \xf9\xf9\xf9\r\n\x1b[0;37m\r\n"
                    "J\x81rgen M\x94ller \x03\x10\x1e\x7f\t on 1996-03-05 after 9 days.\r\n"
                    "\xc9\xcd\xcd\xbb \xb0\xb1\xb2\xdb \xe0\xe1\xe2 \xab\xac\r\n");
  int bbsPair[2], utf8Pair[2];
  ASSERT_GE(DoorEnd(bbsPair), 0);
  ASSERT_GE(DoorEnd(utf8Pair), 0);
  CallerLine bbs(ScreenOptions{.Fd = bbsPair[1]}, CallerTerminal::Bbs);
  CallerLine utf8(ScreenOptions{.Fd = utf8Pair[1]}, CallerTerminal::Utf8);
  ScopedSetting com1("ASHTREK_COM1", ("fd:" + std::to_string(bbsPair[0])).c_str());
  ScopedSetting com2("ASHTREK_COM2", ("fd:" + std::to_string(utf8Pair[0])).c_str());

  const std::string menu = "Choice:", enter = "Press <ENTER> to continue...";
  TwoTerminals game(bbs, utf8,
                    {
                        {menu, "2"},    // the story
                        {enter, "\r"},  // its picture
                        {menu, "3"},    // the Hall
                        {"J\u00FCrgen M\u00F6ller \u2665\u25BA\u25B2\u2302", "\r"},
                        {menu, "1"},                         // a run
                        {"Number of days elapsed: 1", "4"},  // a rest
                        {"Number of days elapsed: 2", "6"},  // giving up
                        {menu, "4"},                         // leaving
                        {"return to The Keep by pressing", "\r"},
                    });
  auto cp437 = MakeLineDriver([] {}, {}, Charset::Cp437);
  auto translated = MakeLineDriver([] {}, {}, Charset::Utf8);
  BothLines both(*cp437, *translated);
  TheMachine().TheDriver = &both;
  Session.LocalMode = false;
  Session.ComPort = 1;
  Session.BbsName = "The Keep";
  Session.UserName = "Ann Caller";
  Session.MinutesLeft = 60;

  const std::optional<int> code = game.Run([] {
    FossilInit(1);
    TitleMenu();
  });
  EXPECT_FALSE(code) << "the door ended with " << *code;
  both.Flush(kEndFlushMs);  // as the program does as it ends
  game.Compare("the end");
  TheMachine().TheDriver = nullptr;
  close(bbsPair[0]);
  close(utf8Pair[0]);

  EXPECT_TRUE(game.AllPromptsSeen());
  EXPECT_GT(game.Compared(), 30);
  // The captions were among the screens compared, drawn on a cleared screen.
  const auto& rows = game.CaptionRows();
  for (const char* caption :
       {"\u2219\u2219\u2219 The Ashtrek \u2219\u2219\u2219", "...only survivors.",
        "\u2219\u2219\u2219 Hall of Survivors \u2219\u2219\u2219",
        "You and your mutant pit pony spend a few fitful hours in sleep...", "...they quickly devour you.",
        "\u2219\u2219\u2219 Returning to The Keep \u2219\u2219\u2219"})
    EXPECT_NE(std::find_if(rows.begin(), rows.end(),
                           [&](const std::string& row) { return row.find(caption) != std::string::npos; }),
              rows.end())
        << caption;
  EXPECT_EQ(utf8.ScreenText(), std::string(25, '\n')) << "the closing form feed clears";
}

}  // namespace
}  // namespace ashtrek::test

#else

TEST(CharsetScreens, NeedsLibvterm) { GTEST_SKIP() << "built without libvterm"; }

#endif  // ASHTREK_HAVE_VTERM
