// The console on a real (pseudo-)terminal, read back through a terminal
// emulator: glyphs, colours in each depth, the cursor, a small terminal,
// keys through raw mode, the closing report, and where the local side goes
// when the caller is on the standard streams.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "door/files.h"
#include "machine/console.h"
#include "platform/linux_platform.h"
#include "platform/terminal_view.h"
#include "support/pty_session.h"

#ifdef ASHTREK_HAVE_VTERM

namespace ashtrek::linux_platform {
namespace {

using test::PtyOptions;
using test::PtySession;
using test::ScreenCell;

PtyOptions Terminal(const std::string& term, int columns = 80, int rows = 25) {
  PtyOptions o;
  o.Term = term;
  o.Columns = columns;
  o.Rows = rows;
  return o;
}

// In the child: a fresh machine on the terminal of the standard streams.
int WithPlatform(const std::function<int(LinuxPlatform&)>& body) {
  TheMachine() = Machine{};
  LinuxPlatform platform;
  platform.Install(TheMachine());
  return body(platform);
}

// Draws a test card and waits for a key: row 1 glyphs, row 2 the sixteen
// foregrounds on black, row 3 the eight backgrounds, row 4 blinking, the
// cursor left at column 10 of row 5.
// The program ends with `code`, off the alternate screen, and what the
// terminal is left showing holds `kept` and not `gone`.
void ExpectLeftAfterExit(PtySession& pty, int code, const std::string& kept, const std::string& gone) {
  auto status = pty.WaitExit(5000);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->Code, code);
  const std::string screen = pty.ScreenText();
  EXPECT_NE(screen.find(kept), std::string::npos) << screen;
  EXPECT_EQ(screen.find(gone), std::string::npos) << screen;
  EXPECT_FALSE(pty.AltScreen());
}

int TestCard(LinuxPlatform&) {
  ConsoleClear();
  ConsoleWrite(Text(std::string("\x01\x04\x1b\xf9\x00\xff\xc9\xcd\xbb\xb3\xdb\xb0", 12)));
  ConsoleGoTo(1, 2);
  for (int fg = 0; fg < 16; ++fg) {
    ConsoleSetForeground(static_cast<std::uint8_t>(fg));
    ConsoleWrite("X");
  }
  ConsoleGoTo(1, 3);
  ConsoleSetForeground(7);
  for (int bg = 0; bg < 8; ++bg) {
    ConsoleSetBackground(static_cast<std::uint8_t>(bg));
    ConsoleWrite("Y");
  }
  ConsoleGoTo(1, 4);
  ConsoleSetBackground(0);
  ConsoleSetForeground(16 + 14);  // blinking yellow
  ConsoleWrite("Z");
  ConsoleGoTo(10, 5);
  return ConsoleReadKey();
}

class TestCardOn : public ::testing::TestWithParam<const char*> {};

TEST_P(TestCardOn, ShowsGlyphsColoursBlinkAndCursor) {
  const std::string term = GetParam();
  PtySession pty([] { return WithPlatform(TestCard); }, Terminal(term));
  ASSERT_TRUE(pty.WaitFor([&] { return pty.Cell(1, 4).Text == "Z" && pty.CursorRow() == 5; }, 5000))
      << pty.ScreenText();

  EXPECT_EQ(pty.Row(1), "\u263A\u2666\u2190\u2219 \u00A0\u2554\u2550\u2557\u2502\u2588\u2591");
  const bool mono = term == "xterm-mono";  // no alternate screen, no blinking
  EXPECT_EQ(pty.CursorColumn(), 10);
  EXPECT_TRUE(pty.CursorVisible());
  EXPECT_EQ(pty.AltScreen(), !mono);

  const bool sixteen = term == "xterm-256color";
  for (int fg = 0; fg < 16; ++fg) {
    ScreenCell c = pty.Cell(fg + 1, 2);
    if (!mono) {
      EXPECT_EQ(c.Foreground, CursesColour(sixteen ? fg : fg & 7)) << "foreground " << fg;
      EXPECT_EQ(c.Background, 0) << "foreground " << fg;
    }
    EXPECT_EQ(c.Bold, !sixteen && fg >= 8) << "foreground " << fg;
  }
  for (int bg = 0; bg < 8; ++bg) {
    ScreenCell c = pty.Cell(bg + 1, 3);
    if (mono) {
      EXPECT_EQ(c.Reverse, bg != 0) << "background " << bg;
    } else {
      EXPECT_EQ(c.Background, CursesColour(bg)) << "background " << bg;
      EXPECT_EQ(c.Foreground, 7) << "background " << bg;
    }
  }
  EXPECT_EQ(pty.Cell(1, 4).Blink, !mono);
  EXPECT_FALSE(pty.Cell(1, 2).Blink);

  pty.Send("q");
  auto status = pty.WaitExit(5000);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->Code, 'q');
  EXPECT_FALSE(pty.AltScreen());
  EXPECT_TRUE(pty.PenIsDefault());
}

INSTANTIATE_TEST_SUITE_P(Depths, TestCardOn, ::testing::Values("xterm-256color", "xterm", "xterm-mono"),
                         [](const auto& tested) {
                           std::string n = tested.param;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

// A screen with something in each corner: rows 1 and 23 of the main
// area, the status rows 24 and 25 with marks at columns 60, 61 and 79, and
// the cursor at column 10 of row 20. Waits for a key.
int MarkedScreen(LinuxPlatform&) {
  ConsoleClear();
  ConsoleWrite("row 1");
  ConsoleGoTo(1, 23);
  ConsoleWrite("row 23");
  ConsoleGoTo(1, 24);
  ConsoleWrite("row 24");
  ConsoleGoTo(1, 25);
  // Up to column 79: a write into column 80 of the last row scrolls.
  ConsoleWrite("row 25" + Text(std::string(53, ' ')) + "XY" + Text(std::string(17, ' ')) + "E");
  ConsoleGoTo(10, 20);
  return ConsoleReadKey();
}

const std::string kRow25 = "row 25" + std::string(53, ' ') + "XY" + std::string(17, ' ') + "E";

// What a terminal of columns x rows shows of the marked screen: the bottom
// rows when it is short, cut at its right edge when it is narrow, the top
// left of it when it is large; the cursor where the console has it.
bool ShowsMarkedScreen(const PtySession& pty, int columns, int rows) {
  const int first = rows < 25 ? 25 - rows + 1 : 1;  // console row on the top row
  auto row = [&](int consoleRow) { return pty.Row(consoleRow - first + 1); };
  std::string bottom = kRow25.substr(0, static_cast<std::size_t>(std::min(columns, 80)));
  bottom.erase(bottom.find_last_not_of(' ') + 1);
  if (row(25) != bottom || row(24) != "row 24") return false;
  if ((first <= 23 && row(23) != "row 23") || (first == 1 && row(1) != "row 1")) return false;
  for (int r = 26; r <= rows; ++r)
    if (!pty.Row(r).empty()) return false;
  if (first > 20) return !pty.CursorVisible();
  return pty.CursorVisible() && pty.CursorRow() == 20 - first + 1 && pty.CursorColumn() == 10;
}

struct TerminalSize {
  int Columns, Rows;
};

void PrintTo(const TerminalSize& t, std::ostream* os) { *os << t.Columns << "x" << t.Rows; }

class AnySize : public ::testing::TestWithParam<TerminalSize> {};

TEST_P(AnySize, KeepsTheStatusRowsInViewAndCutsAtTheRightEdge) {
  const TerminalSize t = GetParam();
  PtySession pty([] { return WithPlatform(MarkedScreen); }, Terminal("xterm-256color", t.Columns, t.Rows));
  ASSERT_TRUE(pty.WaitFor([&] { return ShowsMarkedScreen(pty, t.Columns, t.Rows); }, 5000))
      << pty.ScreenText();
  pty.Send("k");
  auto status = pty.WaitExit(5000);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->Code, 'k');
}

INSTANTIATE_TEST_SUITE_P(TerminalScreen, AnySize,
                         ::testing::Values(TerminalSize{80, 25}, TerminalSize{80, 24}, TerminalSize{60, 20},
                                           TerminalSize{100, 30}, TerminalSize{40, 2}),
                         [](const auto& tested) {
                           return std::to_string(tested.param.Columns) + "x" +
                                  std::to_string(tested.param.Rows);
                         });

// The sysop resizes the window while the door waits for a key: each size
// is drawn at once, without a key or a write to prompt it.
TEST(TerminalScreen, AResizeRedrawsAtOnce) {
  PtySession pty([] { return WithPlatform(MarkedScreen); }, Terminal("xterm-256color", 80, 25));
  ASSERT_TRUE(pty.WaitFor([&] { return ShowsMarkedScreen(pty, 80, 25); }, 5000)) << pty.ScreenText();
  for (TerminalSize t : {TerminalSize{60, 20}, TerminalSize{100, 30}, TerminalSize{80, 24}}) {
    pty.Resize(t.Columns, t.Rows);
    EXPECT_TRUE(pty.WaitFor([&] { return ShowsMarkedScreen(pty, t.Columns, t.Rows); }, 5000))
        << t.Columns << "x" << t.Rows << "\n"
        << pty.ScreenText();
  }
  pty.Send("k");
  auto status = pty.WaitExit(5000);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->Code, 'k');
}

// A terminal that cannot address its cursor gets the text as plain lines,
// and its keys still come one at a time.
TEST(TerminalScreen, DumbTerminalGetsPlainLines) {
  PtySession pty(
      [] {
        return WithPlatform([](LinuxPlatform&) {
          ConsoleClear();
          ConsoleWrite("plain words\r\n");
          return ConsoleReadKey();
        });
      },
      Terminal("dumb"));
  ASSERT_TRUE(pty.WaitForText("plain words", 5000)) << pty.ScreenText();
  pty.Send("d");
  auto status = pty.WaitExit(5000);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->Code, 'd');
  EXPECT_EQ(pty.Output().find("\x1b"), std::string::npos);
  EXPECT_TRUE(pty.Modes().c_lflag & ICANON);
}

// Keys typed on the terminal reach the door as PC keys; the row shows each
// code in hex. Ctrl-C ends it with 255 and its "^C" stays after the exit.
TEST(TerminalScreen, KeysArriveAsPcKeysAndCtrlCBreaks) {
  PtySession pty(
      [] {
        return WithPlatform([](LinuxPlatform&) {
          ConsoleClear();
          ConsoleWrite("> ");
          for (;;) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%02X ", ConsoleReadKey());
            ConsoleWrite(hex);
          }
          return 0;
        });
      },
      Terminal("xterm-256color"));
  // The prompt shows once the keyboard is raw.
  ASSERT_TRUE(pty.WaitForRow(1, ">", 5000));
  const char* keys[] = {"\x1b[A", "\x1bOP", "\x1b[24~", "\x7f", "\r", "a", "\xc3\xa9", "\x1b"};
  for (const char* k : keys) {
    pty.Send(k);
    pty.Pump(20);
  }
  const std::string shown = "> 00 48 00 3B 00 86 08 0D 61 82 1B";
  ASSERT_TRUE(pty.WaitForRow(1, shown, 2000)) << pty.ScreenText();
  pty.Send("\x03");
  auto status = pty.WaitExit(5000);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->Code, 255);
  EXPECT_NE(pty.ScreenText().find(shown + " ^C"), std::string::npos) << pty.ScreenText();
  EXPECT_FALSE(pty.AltScreen());
}

// The line printed again after the exit is the one the cursor was last
// put on: a go-to elsewhere starts a new line, one to where the cursor
// already stands goes on with it.
TEST(TerminalScreen, TheLineKeptAfterTheExitFollowsTheGoTos) {
  PtySession pty(
      [] {
        return WithPlatform([](LinuxPlatform&) {
          ConsoleClear();
          ConsoleWrite("Left behind");
          ConsoleGoTo(1, 5);
          ConsoleWrite("Last");
          ConsoleGoTo(5, 5);
          ConsoleWrite(" line");
          return ConsoleReadKey();
        });
      },
      Terminal("xterm-256color"));
  ASSERT_TRUE(pty.WaitForRow(5, "Last line", 5000)) << pty.ScreenText();
  pty.Send("\x03");
  ExpectLeftAfterExit(pty, 255, "Last line^C", "Left behind");
}

TEST(TerminalScreen, FatalReportStaysReadableAfterTheExit) {
  PtySession pty(
      [] {
        return WithPlatform([](LinuxPlatform&) {
          ConsoleClear();
          ConsoleWrite("The game was here.\r\n");
          FatalFileError(kAccessDenied, "open title.ans");
          return 0;
        });
      },
      Terminal("xterm-256color"));
  ExpectLeftAfterExit(pty, 5, "Runtime error 005 at open title.ans.", "The game was here.");
}

// The caller on the standard streams, and they are this very terminal: the
// local side keeps off it entirely.
TEST(TerminalScreen, CallerOnTheOnlyTerminalLeavesTheLocalSideOut) {
  PtySession pty(
      [] {
        return WithPlatform([](LinuxPlatform& p) {
          p.CallerUsesStandardStreams();
          ConsoleClear();
          ConsoleWrite("LOCAL ONLY");
          ClockDelay(1);
          return p.Headless() && p.KeyboardSilent() && !p.FullScreen() ? 0 : 1;
        });
      },
      Terminal("xterm-256color"));
  auto status = pty.WaitExit(5000);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->Code, 0);
  EXPECT_EQ(pty.Output().find("LOCAL"), std::string::npos) << pty.Output();
  EXPECT_EQ(pty.Output().find("\x1b["), std::string::npos);
}

// The caller on the standard streams (a socket here) and the sysop at the
// controlling terminal: screen and keyboard move there.
TEST(TerminalScreen, CallerOnOtherStreamsMovesTheLocalSideToTheTerminal) {
  PtySession pty(
      [] {
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 90;
        dup2(sv[0], STDIN_FILENO);
        dup2(sv[0], STDOUT_FILENO);
        return WithPlatform([&](LinuxPlatform& p) {
          if (!p.Headless()) return 91;
          p.CallerUsesStandardStreams();
          if (p.Headless() || p.KeyboardSilent()) return 92;
          ConsoleClear();
          ConsoleWrite("SYSOP SEES THIS");
          int key = ConsoleReadKey();
          char buf[64];
          // Nothing of the local side went to the caller.
          ssize_t n = recv(sv[1], buf, sizeof buf, MSG_DONTWAIT);
          return n > 0 ? 93 : key;
        });
      },
      Terminal("xterm-256color"));
  ASSERT_TRUE(pty.WaitForRow(1, "SYSOP SEES THIS", 5000)) << pty.ScreenText();
  pty.Send("s");
  auto status = pty.WaitExit(5000);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->Code, 's');
}

}  // namespace
}  // namespace ashtrek::linux_platform

#endif  // ASHTREK_HAVE_VTERM
