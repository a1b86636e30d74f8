// The real door for callers at either kind of terminal: a BBS terminal
// (code page 437, a form feed clears) with ASHTREK_CHARSET unset, and a
// UTF-8 terminal (a form feed is a line feed) with ASHTREK_CHARSET=utf-8,
// side by side, each screen checked against the other; and auto, which
// asks a telnet caller's terminal what it is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/caller_line.h"
#include "support/caller_socket.h"
#include "support/case_name.h"
#include "support/door_process.h"
#include "support/drop_file_builder.h"
#include "support/e2e_helpers.h"
#include "support/scratch_dir.h"
#include "support/telnet_peer.h"

#ifdef ASHTREK_HAVE_VTERM

namespace ashtrek::test {
namespace {

using namespace telnet;

constexpr int kStartMs = 15000;  // start-up and the first caption
constexpr int kSceneMs = 40000;  // several captions in a row

// What a screen shows at one moment, cell by cell.
struct Snapshot {
  std::vector<ScreenCell> Cells;
  int CursorColumn = 0, CursorRow = 0;
  std::string Text;

  static Snapshot Of(const CallerLine& screen) {
    Snapshot s;
    for (int row = 1; row <= 25; ++row)
      for (int column = 1; column <= 80; ++column) s.Cells.push_back(screen.Cell(column, row));
    s.CursorColumn = screen.CursorColumn();
    s.CursorRow = screen.CursorRow();
    s.Text = screen.ScreenText();
    return s;
  }
};

bool IsDigit(const std::string& text) { return text.size() == 1 && text[0] >= '0' && text[0] <= '9'; }

// Where the two screens first differ, or "" when they are the same (with
// digits counted as alike when the numbers are left out).
std::string Difference(const Snapshot& bbs, const Snapshot& utf8, bool numbersApart = false) {
  std::ostringstream out;
  if (bbs.CursorColumn != utf8.CursorColumn || bbs.CursorRow != utf8.CursorRow)
    out << "the cursor at " << bbs.CursorColumn << "," << bbs.CursorRow << " and " << utf8.CursorColumn << ","
        << utf8.CursorRow << "\n";
  for (std::size_t i = 0; i < bbs.Cells.size() && out.tellp() == 0; ++i) {
    const ScreenCell &a = bbs.Cells[i], &b = utf8.Cells[i];
    const bool sameText = a.Text == b.Text || (numbersApart && IsDigit(a.Text) && IsDigit(b.Text));
    if (!sameText || a.Foreground != b.Foreground || a.Background != b.Background || a.Bold != b.Bold ||
        a.Blink != b.Blink || a.Reverse != b.Reverse)
      out << "column " << i % 80 + 1 << ", row " << i / 80 + 1 << ": \"" << a.Text << "\" and \"" << b.Text
          << "\"\n";
  }
  if (out.tellp() == 0) return "";
  return out.str() + "-- BBS terminal:\n" + bbs.Text + "-- UTF-8 terminal:\n" + utf8.Text;
}

// Row 12 as a caption shows it.
std::string CaptionRow(const std::string& utf8) {
  int length = 0;
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++length;
  return std::string(static_cast<std::size_t>(39 - length / 2), ' ') + utf8;
}

// Both callers, read together so that neither door stalls.
class TwoCallers {
 public:
  TwoCallers() : bbs(80, 25, CallerTerminal::Bbs), utf8(80, 25, CallerTerminal::Utf8) {}

  bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      bbs.Pump(0);
      utf8.Pump(0);
      if (condition()) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      poll(nullptr, 0, 10);
    }
  }
  // Each screen as it is once the condition holds for it: a caption's
  // first copy stands for a second or more, so both are caught in it.
  std::optional<std::pair<Snapshot, Snapshot>> Catch(const std::function<bool(const CallerLine&)>& condition,
                                                     int timeoutMs) {
    std::optional<Snapshot> a, b;
    WaitFor(
        [&] {
          if (!a && condition(bbs)) a = Snapshot::Of(bbs);
          if (!b && condition(utf8)) b = Snapshot::Of(utf8);
          return a && b;
        },
        timeoutMs);
    if (!a || !b) return std::nullopt;
    return std::make_pair(*a, *b);
  }
  bool BothAt(const std::string& prompt, int timeoutMs) {
    return WaitFor([&] { return AtPromptEnding(bbs, prompt) && AtPromptEnding(utf8, prompt); }, timeoutMs);
  }
  void Send(const std::string& keys) {
    bbs.Send(keys);
    utf8.Send(keys);
  }
  std::string Now() const { return Difference(Snapshot::Of(bbs), Snapshot::Of(utf8)); }

  CallerLine bbs, utf8;
};

// The caption's first copy is on the screen (in its first colour).
std::function<bool(const CallerLine&)> Showing(const std::string& caption) {
  return [row = CaptionRow(caption)](const CallerLine& screen) { return screen.Row(12) == row; };
}

// From the menu into a run, to the day menu of its first day; a run the
// day's encounter ends before that is started again.
bool ToTheFirstDay(TwoCallers& both, CallerLine& caller) {
  const auto atDay = [&] {
    return AtPromptEnding(caller, "Choice:") &&
           caller.ScreenText().find("    [6] Give up") != std::string::npos;
  };
  for (int attempt = 0; attempt < 5; ++attempt) {
    caller.Send("1");
    bool left = false;  // the title menu, for the run or its encounter
    both.WaitFor(
        [&] {
          const bool atPrompt = AtPromptEnding(caller, "Choice:");
          left = left || !atPrompt;
          return atDay() || (atPrompt && left);
        },
        2 * kSceneMs);
    if (atDay()) return true;
  }
  return false;
}

const std::string kBullet3 = "\u2219\u2219\u2219";

// The whole way through the door at both terminals: the title's caption
// and menu, the Hall (its caption and the file, with the code page's
// letters and the glyphs of control bytes), a day's report, the way back
// to the board; and the UTF-8 caller's keys, characters of the code page
// and others, some split across writes, taken or dropped as a BBS caller's.
TEST(CallerCharset, AUtf8CallerSeesTheDoorAsABbsCallerDoes) {
  ArtDir dir;
  DropFile drop;
  drop.Bbs = "The Keep";
  WriteDropFile(dir.Path() / "DORINFO1.DEF", drop);
  ScratchDir::Write(dir.Path() / "survive.txt",
                    "\x1b[1;31m\r\n        \xf9\xf9\xf9 Hall of Survivors \xf9\xf9\xf9\r\n\x1b[0;37m\r\n"
                    "J\x81rgen M\x94ller \x03\x10\x1e\x7f on 1996-03-05 after 9 days.\r\n"
                    "\xc9\xcd\xcd\xbb \xb0\xb1\xb2\xdb \xe0\xe1\xe2 \xab\xac\r\n");
  TwoCallers both;
  ASSERT_TRUE(both.bbs.Ready() && both.utf8.Ready());
  const auto start = [&](const CallerLine& caller, std::vector<std::pair<std::string, std::string>> env) {
    DoorProcessOptions o;
    o.Args = {"0", "1"};
    o.WorkDir = dir.Path();
    o.Env = std::move(env);
    o.Env.emplace_back("ASHTREK_COM1", caller.DevicePath());
    return std::make_unique<DoorProcess>(ASHTREK_BINARY, o);
  };
  auto bbsDoor = start(both.bbs, {});
  auto utf8Door = start(both.utf8, {{"ASHTREK_CHARSET", "utf-8"}});
  ASSERT_TRUE(bbsDoor->Started() && utf8Door->Started());

  auto title = both.Catch(Showing(kBullet3 + " The Ashtrek " + kBullet3), kStartMs);
  ASSERT_TRUE(title) << both.bbs.ScreenText() << "--\n" << both.utf8.ScreenText();
  EXPECT_EQ(Difference(title->first, title->second), "");
  ASSERT_TRUE(both.BothAt("Choice:", kStartMs)) << both.Now();
  EXPECT_EQ(both.Now(), "");
  EXPECT_EQ(both.utf8.Received().find('\x0c'), std::string::npos) << "a form feed reached the UTF-8 terminal";
  EXPECT_NE(both.bbs.Received().find("\xf9\xf9\xf9 The Ashtrek"), std::string::npos);

  // Keys the menu does not take, then the Hall.
  both.bbs.Send("\x82");
  both.utf8.Send("\u00E9\xe2\x96");
  both.WaitFor([] { return false; }, 100);
  both.bbs.Send("\xb0\x1b[A3");
  both.utf8.Send("\x91\u20AC\U0001F600\x1b[A3");
  auto hall = both.Catch(Showing(kBullet3 + " Hall of Survivors " + kBullet3), kSceneMs);
  ASSERT_TRUE(hall) << both.bbs.ScreenText() << "--\n" << both.utf8.ScreenText();
  EXPECT_EQ(Difference(hall->first, hall->second), "");
  ASSERT_TRUE(both.BothAt("Press <ENTER> to continue...", kSceneMs)) << both.Now();
  EXPECT_EQ(both.Now(), "");
  EXPECT_NE(both.utf8.ScreenText().find("J\u00FCrgen M\u00F6ller \u2665\u25BA\u25B2\u2302"),
            std::string::npos)
      << both.utf8.ScreenText();
  both.bbs.Send("\x82\r");
  both.utf8.Send("\u00E9\r");
  ASSERT_TRUE(both.BothAt("Choice:", kSceneMs)) << both.Now();
  EXPECT_EQ(both.Now(), "");

  // A day's report, on a cleared screen from the top; the miles are drawn
  // by each door for itself.
  ASSERT_TRUE(ToTheFirstDay(both, both.bbs)) << both.bbs.ScreenText();
  ASSERT_TRUE(ToTheFirstDay(both, both.utf8)) << both.utf8.ScreenText();
  EXPECT_EQ(Difference(Snapshot::Of(both.bbs), Snapshot::Of(both.utf8), true), "");
  EXPECT_EQ(both.utf8.Row(2), "Number of days elapsed: 1");
  both.Send("6");
  const auto atTheTitle = [](const CallerLine& screen) {
    return AtPromptEnding(screen, "Choice:") && screen.ScreenText().find("[6] Give up") == std::string::npos;
  };
  ASSERT_TRUE(both.WaitFor([&] { return atTheTitle(both.bbs) && atTheTitle(both.utf8); }, kSceneMs))
      << both.Now();
  EXPECT_EQ(both.Now(), "");

  both.Send("4");
  ASSERT_TRUE(both.BothAt("return to The Keep by pressing <ENTER>...", kSceneMs)) << both.Now();
  EXPECT_EQ(both.Now(), "");
  both.Send("\r");
  std::optional<ExitStatus> a, b;
  both.WaitFor([&] { return (a || (a = bbsDoor->WaitExit(0))) && (b || (b = utf8Door->WaitExit(0))); },
               kSceneMs);
  both.WaitFor([] { return false; }, 50);
  ExpectExitCode(a, 0);
  ExpectExitCode(b, 0);
  EXPECT_EQ(both.Now(), "");
  EXPECT_EQ(both.utf8.ScreenText(), std::string(25, '\n')) << "the closing form feed clears";
}

// auto on a telnet line: the door asks the terminal's type and speaks
// UTF-8 to an xterm-like one only; a terminal that never answers is given
// a second. The caller's keys work either way.
struct AutoCase {
  const char* Name;
  const char* Answer;  // the terminal type; null: never answers
  bool Utf8;
};

void PrintTo(const AutoCase& c, std::ostream* os) { *os << c.Name; }

class Auto : public ::testing::TestWithParam<AutoCase> {};

TEST_P(Auto, SpeaksUtf8OnlyToAnXtermLikeTerminal) {
  const AutoCase& c = GetParam();
  ArtDir dir;
  DropFile drop;
  drop.Bbs = "The Keep";
  WriteDropFile(dir.Path() / "DORINFO1.DEF", drop);
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  constexpr int kDoorFd = 5;
  DoorProcessOptions o;
  o.Args = {"0", "1"};
  o.WorkDir = dir.Path();
  o.Env = {{"ASHTREK_COM1", "telnet:fd:" + std::to_string(kDoorFd)}, {"ASHTREK_CHARSET", "auto"}};
  o.InChild = [doorEnd = sv[0]] { dup2(fcntl(doorEnd, F_DUPFD_CLOEXEC, 10), kDoorFd); };
  DoorProcess door(ASHTREK_BINARY, o);
  close(sv[0]);
  CallerSocket caller(sv[1], true);
  ASSERT_TRUE(door.Started());

  const auto has = [&](const std::string& command) {
    const auto& commands = caller.Telnet().Commands();
    return std::find(commands.begin(), commands.end(), command) != commands.end();
  };
  ASSERT_TRUE(caller.WaitFor([&] { return has(Command(kDo, kTtype)); }, kStartMs));
  const auto asked = std::chrono::steady_clock::now();
  if (c.Answer) {
    caller.Send(Command(kWill, kTtype));
    ASSERT_TRUE(caller.WaitFor(
        [&] {
          return has(Command(kSb) + std::string{kTtype, 1} + Command(kSe));
        },
        5000));
    caller.Send(Command(kSb) + std::string{kTtype, 0} + c.Answer + Command(kSe));
  }
  const std::string utf8Title = kBullet3 + " The Ashtrek " + kBullet3;
  const std::string cp437Title = "\xf9\xf9\xf9 The Ashtrek \xf9\xf9\xf9";
  const std::string& title = c.Utf8 ? utf8Title : cp437Title;
  ASSERT_TRUE(caller.WaitFor([&] { return caller.Data().find(title) != std::string::npos; }, kStartMs))
      << caller.Data();
  const auto waited =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count();
  if (!c.Answer) {
    EXPECT_GE(waited, 900) << "the door gave the terminal no second to answer";
  }
  EXPECT_LT(waited, 5000);
  EXPECT_EQ(caller.Data().find(c.Utf8 ? cp437Title : utf8Title), std::string::npos);
  EXPECT_EQ(caller.Data().find('\x0c') == std::string::npos, c.Utf8);

  ASSERT_TRUE(caller.WaitFor([&] { return caller.Data().find("Choice:") != std::string::npos; }, kStartMs));
  const std::size_t atMenu = caller.Data().size();
  caller.Send(c.Utf8 ? "\u00E9"
                       "4"
                     : "\x82"
                       "4");
  ASSERT_TRUE(caller.WaitFor(
      [&] { return caller.Data().find("return to The Keep by pressing", atMenu) != std::string::npos; },
      kSceneMs));
  caller.Send(std::string("\r\0", 2));
  std::optional<ExitStatus> status;
  caller.WaitFor([&] { return (status = door.WaitExit(0)).has_value(); }, kSceneMs);
  ExpectExitCode(status, 0);
}

INSTANTIATE_TEST_SUITE_P(CallerCharset, Auto,
                         ::testing::Values(AutoCase{"Xterm256color", "xterm-256color", true},
                                           AutoCase{"Ansi", "ANSI", false},
                                           AutoCase{"Syncterm", "syncterm", false},
                                           AutoCase{"NoAnswer", nullptr, false}),
                         CaseName{});

}  // namespace
}  // namespace ashtrek::test

#else

TEST(CallerCharset, NeedsLibvterm) { GTEST_SKIP() << "built without libvterm"; }

#endif  // ASHTREK_HAVE_VTERM
