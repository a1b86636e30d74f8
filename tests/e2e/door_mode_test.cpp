// The real door started by a board for a caller: a drop file in the door's
// directory, the caller's line a pseudo-terminal whose far end the test
// holds as the caller's terminal, and the board's own screen a terminal of
// its own or nothing at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "support/bind_mount.h"
#include "support/caller_line.h"
#include "support/caller_socket.h"
#include "support/case_name.h"
#include "support/door_process.h"
#include "support/drop_file_builder.h"
#include "support/e2e_helpers.h"
#include "support/pty_session.h"
#include "support/scratch_dir.h"

#ifdef ASHTREK_HAVE_VTERM

extern char** environ;

namespace ashtrek::test {
namespace {

namespace fs = std::filesystem;

// Captions take one to two and a half seconds each.
constexpr int kStartMs = 15000;  // start-up and the first caption
constexpr int kPromptMs = 15000;
constexpr int kSceneMs = 40000;  // several captions in a row
constexpr int kExitMs = 15000;

const std::string kTitle = kBullets + " The Ashtrek " + kBullets;
const std::string kTitleBytes = "\xF9\xF9\xF9 The Ashtrek \xF9\xF9\xF9";
const std::string kContinue = "Press <ENTER> to continue...";

// The drop file of the board these visits come from.
DropFile Board(const std::string& first, const std::string& last, const std::string& port = "COM1") {
  DropFile drop;
  drop.Bbs = "The Keep";
  drop.Port = port;
  drop.Speed = "19200 BAUD,N,8,1";
  drop.First = first;
  drop.Last = last;
  return drop;
}

const std::string kMinutesLine = " Time left: 46 minutes";  // 45 and the start-up minute

// The board hands the caller's terminal over as the door's own: its
// standard streams (the standard error too) and controlling terminal.
void OnTheCallersTerminal(DoorProcessOptions& options, const CallerLine& caller) {
  options.Stdin = options.Stdout = options.Stderr = caller.DeviceFd();
  options.StdinControls = true;
}

// The door's directory with the screen files, if the tree has them.
class DoorDir : public ArtDir {
 public:
  void WriteDropFile(const fs::path& name, const DropFile& drop, const std::string& end = "\r\n") const {
    test::WriteDropFile(Path() / name, drop, end);
  }
  // The board's screen is a terminal: the door's standard streams.
  PtyOptions Local(std::vector<std::pair<std::string, std::string>> env,
                   std::vector<std::string> args = {"0", "1"}) const {
    PtyOptions o = Options(std::move(args));
    o.Env = std::move(env);
    for (const char* name : {"ASHTREK_DROPFILE", "ASHTREK_COM1", "ASHTREK_COM2", "ASHTREK_COM9"}) {
      bool set = false;
      for (const auto& e : o.Env) set = set || e.first == name;
      if (!set) o.Unset.push_back(name);
    }
    return o;
  }
  // No screen at all: the standard streams are the null device.
  DoorProcessOptions Headless(std::vector<std::pair<std::string, std::string>> env) const {
    DoorProcessOptions o;
    o.Args = {"0", "1"};
    o.WorkDir = Path();
    o.Env = std::move(env);
    return o;
  }
  // A caller on the standard streams, and no other terminal.
  DoorProcessOptions StandardStreamsCaller(const CallerLine& caller) const {
    DoorProcessOptions o = Headless({{"ASHTREK_COM1", "stdio"}});
    OnTheCallersTerminal(o, caller);
    return o;
  }
};

// The door started from the board's terminal with the caller's line as its
// standard streams: the board's screen is the controlling terminal.
std::unique_ptr<PtySession> BesideTheBoard(const CallerLine& caller, PtyOptions options,
                                           const std::string& binary = ASHTREK_BINARY) {
  const int line = caller.DeviceFd();
  std::vector<std::string> args{binary};
  for (const auto& a : options.Args) args.push_back(a);
  return std::make_unique<PtySession>(
      [line, args]() mutable {
        dup2(line, STDIN_FILENO);
        dup2(line, STDOUT_FILENO);
        dup2(line, STDERR_FILENO);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execve(argv[0], argv.data(), environ);
        return 127;
      },
      std::move(options));
}

// Row 12 as a caption shows it: the text from column 40 - L/2, L being its
// length in bytes of code page 437, one glyph each.
std::string CaptionRow(const std::string& utf8) {
  int length = 0;
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++length;
  return std::string(static_cast<std::size_t>(39 - length / 2), ' ') + utf8;
}

bool ShowsCaption(const CallerLine& caller, const std::string& utf8) {
  return caller.Row(12) == CaptionRow(utf8);
}

// Everything the test reads from, read together: a door must never stall
// on a terminal that nobody reads while the test watches another.
class Ends {
 public:
  Ends& Add(CallerLine& caller) {
    pumps_.push_back([&caller] { caller.Pump(0); });
    return *this;
  }
  Ends& Add(PtySession& local) {
    pumps_.push_back([&local] { local.Pump(0); });
    return *this;
  }
  void Pump() {
    for (auto& pump : pumps_) pump();
  }
  bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      Pump();
      if (condition()) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      poll(nullptr, 0, 20);
    }
  }
  template <class Door>
  std::optional<ExitStatus> WaitExit(Door& door, int timeoutMs) {
    std::optional<ExitStatus> status;
    WaitFor([&] { return (status = door.WaitExit(0)).has_value(); }, timeoutMs);
    Pump();
    return status;
  }

 private:
  std::vector<std::function<void()>> pumps_;
};

// The door has put the line into raw mode: nothing is echoed, edited,
// turned into signals or translated either way, eight data bits.
void ExpectRawLine(const CallerLine& caller) {
  const termios t = caller.Modes();
  EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
  EXPECT_FALSE(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON));
  EXPECT_FALSE(t.c_oflag & OPOST);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
}

// Once the door has gone, the line has the modes it was handed over with
// (a pseudo-terminal's own: echo, line editing, output processing).
void ExpectLineGivenBack(const CallerLine& caller) {
  const termios t = caller.Modes();
  EXPECT_TRUE(t.c_lflag & ICANON);
  EXPECT_TRUE(t.c_lflag & ECHO);
  EXPECT_TRUE(t.c_lflag & ISIG);
  EXPECT_TRUE(t.c_oflag & OPOST);
}

// The door's first screen reaches the caller: the title caption, on a line
// the door has put into raw mode.
void SeeTheTitle(Ends& ends, const CallerLine& caller) {
  ASSERT_TRUE(ends.WaitFor([&] { return ShowsCaption(caller, kTitle); }, kStartMs)) << caller.ScreenText();
  ExpectRawLine(caller);
}

// What the caller received, byte for byte, is the door's output alone.
void ExpectOnlyDoorOutput(const CallerLine& caller) {
  const std::string& got = caller.Received();
  // Code page 437 as it is: the caption's bullets are the bytes F9h.
  EXPECT_NE(got.find(kTitleBytes), std::string::npos);
  // Nothing of the board's screen: no status bar, no full-screen switch.
  EXPECT_EQ(got.find("Time left:"), std::string::npos);
  EXPECT_EQ(got.find("Ashtrek v1.0"), std::string::npos);
  EXPECT_EQ(got.find("\x1b[?1049h"), std::string::npos);
  // The door's CR LF arrive as they were sent, with no CR added.
  EXPECT_NE(got.find("\r\n"), std::string::npos);
  EXPECT_EQ(got.find("\r\r\n"), std::string::npos);
}

// From the menu back to the board: choice 4, the farewell naming the
// board, Enter, the caption on the way back.
void Leave(Ends& ends, CallerLine& caller, const std::string& board) {
  ASSERT_TRUE(ends.WaitFor([&] { return AtPromptEnding(caller, "Choice:"); }, kPromptMs))
      << caller.ScreenText();
  caller.Send("4");
  const std::string back = "return to " + board + " by pressing <ENTER>...";
  ASSERT_TRUE(ends.WaitFor([&] { return AtPromptEnding(caller, back); }, kPromptMs)) << caller.ScreenText();
  EXPECT_NE(caller.ScreenText().find("...Lucky for you, you're really not in the game, and you can"),
            std::string::npos)
      << caller.ScreenText();
  caller.Send("\r");
  const std::string returning = kBullets + " Returning to " + board + " " + kBullets;
  ASSERT_TRUE(ends.WaitFor([&] { return ShowsCaption(caller, returning); }, kSceneMs)) << caller.ScreenText();
}

// A headless door's shortest visit: the title on a raw line, the menu,
// back to the board, and the door ends with 0.
void VisitAndLeave(DoorProcess& door, CallerLine& caller) {
  ASSERT_TRUE(door.Started());
  Ends ends;
  ends.Add(caller);
  ASSERT_NO_FATAL_FAILURE(SeeTheTitle(ends, caller));
  ASSERT_NO_FATAL_FAILURE(Leave(ends, caller, "The Keep"));
  ExpectExitCode(ends.WaitExit(door, kExitMs), 0);
  ExpectLineGivenBack(caller);
}

const std::string kBlankScreen(25, '\n');

// ---- a whole visit

TEST(DoorMode, AWholeVisitOnABoardWithoutAScreen) {
  DoorDir dir;
  dir.WriteDropFile("DORINFO1.DEF", Board("John", "Smith"));
  CallerLine caller;
  ASSERT_TRUE(caller.Ready());
  DoorProcess door(ASHTREK_BINARY, dir.Headless({{"ASHTREK_COM1", caller.DevicePath()}}));
  ASSERT_TRUE(door.Started());
  Ends ends;
  ends.Add(caller);

  ASSERT_NO_FATAL_FAILURE(SeeTheTitle(ends, caller));
  ASSERT_TRUE(ends.WaitFor([&] { return AtPromptEnding(caller, "Choice:"); }, kPromptMs))
      << caller.ScreenText();

  // The story, every caption centred on row 12 in turn.
  caller.Send("2");
  for (const char* line : {"The world as we know it has ended.", "Despite the years of desperate talking,",
                           "one day the big bombs started falling.", "In the aftermath,",
                           "there are no victors...", "...only survivors."})
    ASSERT_TRUE(ends.WaitFor([&] { return ShowsCaption(caller, line); }, kSceneMs)) << line << "\n"
                                                                                    << caller.ScreenText();
  ASSERT_TRUE(ends.WaitFor([&] { return AtPromptEnding(caller, kContinue); }, kSceneMs))
      << caller.ScreenText();
  // The caller's Enter is a CR, which a raw line hands over as it is.
  caller.Send("\r");
  ASSERT_NO_FATAL_FAILURE(Leave(ends, caller, "The Keep"));

  ExpectExitCode(ends.WaitExit(door, kExitMs), 0);
  // The closing form feed leaves the caller a clear screen.
  EXPECT_EQ(caller.ScreenText(), kBlankScreen);
  ExpectOnlyDoorOutput(caller);
  EXPECT_FALSE(fs::exists(dir.Path() / "survive.txt"));
}

// Drop files as boards write them: each visit looks the same.
struct DropShape {
  const char* Name;
  DropFile File;
  std::string Who = "John Smith on The Keep";  // the status bar after the version
  std::string End = "\r\n";                    // each line's end
};

void PrintTo(const DropShape& s, std::ostream* os) { *os << s.Name; }

class DoorVisit : public ::testing::TestWithParam<DropShape> {};

TEST_P(DoorVisit, TheBoardScreenShowsTheCallerWhileTheCallerSeesTheDoor) {
  DoorDir dir;
  dir.WriteDropFile("DORINFO1.DEF", GetParam().File, GetParam().End);
  CallerLine caller;
  ASSERT_TRUE(caller.Ready());
  PtySession local(ASHTREK_BINARY, dir.Local({{"ASHTREK_COM1", caller.DevicePath()}}));
  ASSERT_TRUE(local.Started());
  Ends ends;
  ends.Add(caller).Add(local);

  ASSERT_NO_FATAL_FAILURE(SeeTheTitle(ends, caller)) << "-- board screen:\n" << local.ScreenText();
  ASSERT_TRUE(ends.WaitFor(
      [&] { return local.Row(24) == StatusBarRow(GetParam().Who) && local.Row(25) == kMinutesLine; },
      kPromptMs))
      << local.ScreenText();

  ASSERT_NO_FATAL_FAILURE(Leave(ends, caller, "The Keep"));
  ExpectExitCode(ends.WaitExit(local, kExitMs), 0);
  EXPECT_EQ(caller.ScreenText(), kBlankScreen);
  ExpectOnlyDoorOutput(caller);
}

INSTANTIATE_TEST_SUITE_P(
    DoorMode, DoorVisit,
    ::testing::Values(DropShape{"TwelveLines", Board("John", "Smith")},
                      // Multi-node boards add a thirteenth line of -1 and run fast lines.
                      DropShape{"ThirteenLinesAt57600",
                                [] {
                                  DropFile drop = Board("John", "Smith");
                                  drop.Speed = "57600 BAUD,N,8,1";
                                  drop.More = {"-1"};
                                  return drop;
                                }()},
                      // A board that knows only the caller's handle writes it twice.
                      DropShape{"HandleOnBothNameLines", Board("alice", "alice"), "alice on The Keep"},
                      // Linux boards write for native doors with a LF alone at each line's end.
                      DropShape{"LineFeedsOnly", Board("John", "Smith"), "John Smith on The Keep", "\n"}),
    CaseName{});

// ---- the caller hangs up

struct HangUpCase {
  const char* Name;
  bool StandardStreams;  // the line is the door's standard streams and
                         // controlling terminal, else a device it opens
};

void PrintTo(const HangUpCase& c, std::ostream* os) { *os << c.Name; }

class CallerHangsUp : public ::testing::TestWithParam<HangUpCase> {};

TEST_P(CallerHangsUp, DuringACaptionEndsTheDoorAndNobodySurvives) {
  DoorDir dir;
  dir.WriteDropFile("DORINFO1.DEF", Board("John", "Smith"));
  CallerLine caller;
  ASSERT_TRUE(caller.Ready());
  DoorProcessOptions options =
      dir.Headless({{"ASHTREK_COM1", GetParam().StandardStreams ? "stdio" : caller.DevicePath()}});
  if (GetParam().StandardStreams) OnTheCallersTerminal(options, caller);
  DoorProcess door(ASHTREK_BINARY, options);
  ASSERT_TRUE(door.Started());
  Ends ends;
  ends.Add(caller);

  ASSERT_TRUE(ends.WaitFor([&] { return AtPromptEnding(caller, "Choice:"); }, kStartMs))
      << caller.ScreenText();
  caller.Send("2");
  const std::string during = "Despite the years of desperate talking,";
  ASSERT_TRUE(ends.WaitFor([&] { return ShowsCaption(caller, during); }, kSceneMs)) << caller.ScreenText();
  caller.HangUp();

  auto status = door.WaitExit(kExitMs);
  ASSERT_TRUE(status) << "the door did not notice the hang-up";
  EXPECT_TRUE(status->Exited) << "signal " << status->Signal;
  EXPECT_TRUE(status->Code == 2 || status->Code == 7) << status->Code;
  EXPECT_FALSE(ScratchDir::Exists(dir.Path() / "survive.txt"));
}

INSTANTIATE_TEST_SUITE_P(DoorMode, CallerHangsUp,
                         ::testing::Values(HangUpCase{"NamedDevice", false},
                                           HangUpCase{"StandardStreams", true}),
                         CaseName{});

// ---- start-ups that end before the visit

struct NoDropFileCase {
  const char* Name;
  const char* DropFileSetting;  // ASHTREK_DROPFILE, or none
  bool StandardStreams;         // the caller is on the door's standard streams
  bool RealTime;                // the door as installed, else the fast-clock door
};

void PrintTo(const NoDropFileCase& c, std::ostream* os) { *os << c.Name; }

class MissingDropFile : public ::testing::TestWithParam<NoDropFileCase> {};

TEST_P(MissingDropFile, IsReportedOnTheBoardScreenOnlyAndEndsWith2) {
  const NoDropFileCase& c = GetParam();
  DoorDir dir;
  CallerLine caller;
  ASSERT_TRUE(caller.Ready());
  std::vector<std::pair<std::string, std::string>> env{
      {"ASHTREK_COM1", c.StandardStreams ? "stdio" : caller.DevicePath()}};
  if (c.DropFileSetting) env.emplace_back("ASHTREK_DROPFILE", c.DropFileSetting);
  const auto started = std::chrono::steady_clock::now();
  // The door as installed shows the message's pause is real time; the
  // fast-clock door, that the pause is there whatever the drop file's path
  // and the caller's line.
  const std::string binary = c.RealTime ? ASHTREK_REAL_BINARY : ASHTREK_BINARY;
  const auto pause = std::chrono::milliseconds(c.RealTime ? 2000 : 2000 / kDoorTimeFactor);
  std::unique_ptr<PtySession> local = c.StandardStreams
                                          ? BesideTheBoard(caller, dir.Local(env), binary)
                                          : std::make_unique<PtySession>(binary, dir.Local(env));
  ASSERT_TRUE(local->Started());
  Ends ends;
  ends.Add(caller);

  auto status = ends.WaitExit(*local, kExitMs);
  const auto elapsed = std::chrono::steady_clock::now() - started;
  ASSERT_NO_FATAL_FAILURE(ExpectExitCode(status, 2));
  EXPECT_NE(local->ScreenText().find("DORINFO1.DEF FILE NOT FOUND!"), std::string::npos)
      << local->ScreenText();
  // The message stays up for two seconds of the door's time before it ends.
  EXPECT_GE(elapsed, pause);
  // The caller is told nothing, and the line is left as it was.
  caller.Pump(100);
  EXPECT_EQ(caller.Received(), "");
  EXPECT_TRUE(caller.Modes().c_lflag & ICANON);
}

INSTANTIATE_TEST_SUITE_P(
    DoorMode, MissingDropFile,
    ::testing::Values(NoDropFileCase{"InTheDoorDirectory", nullptr, false, true},
                      NoDropFileCase{"AtTheGivenPath", "drop/node1/DORINFO1.DEF", false, false},
                      NoDropFileCase{"CallerOnTheStandardStreams", nullptr, true, false}),
    CaseName{});

struct NoLineCase {
  const char* Name;
  std::vector<std::string> Args;
  std::string Port;           // line 4 of the drop file
  const char* Device;         // ASHTREK_COM<n> for the port, or none
  const char* AbsentDefault;  // the default device, which must not exist
};

void PrintTo(const NoLineCase& c, std::ostream* os) { *os << c.Name; }

class NoLine : public ::testing::TestWithParam<NoLineCase> {};

TEST_P(NoLine, IsADriverNotLoadedAndEndsWith1) {
  const NoLineCase& c = GetParam();
  if (c.AbsentDefault && fs::exists(c.AbsentDefault))
    GTEST_SKIP() << c.AbsentDefault << " exists on this machine";
  DoorDir dir;
  dir.WriteDropFile("DORINFO1.DEF", Board("John", "Smith", c.Port));
  std::vector<std::pair<std::string, std::string>> env;
  if (c.Device) env.emplace_back("ASHTREK_COM1", c.Device);
  PtySession local(ASHTREK_BINARY, dir.Local(env, c.Args));
  ASSERT_TRUE(local.Started());

  ASSERT_NO_FATAL_FAILURE(ExpectExitCode(local.WaitExit(kExitMs), 1));
  EXPECT_NE(local.ScreenText().find("\u2666 Fossil driver is not loaded."), std::string::npos)
      << local.ScreenText();
}

INSTANTIATE_TEST_SUITE_P(
    DoorMode, NoLine,
    ::testing::Values(NoLineCase{"NoSuchDevice", {"0", "1"}, "COM1", "/nonexistent/tty", nullptr},
                      // Port 9 from the command line: the drop file names no
                      // port of its own, and the serial port is absent.
                      NoLineCase{"NoSerialPort", {"0", "9"}, "COM9", nullptr, "/dev/ttyS8"}),
    CaseName{});

// ---- callers' terminals

// The title screen clears the screen and homes the cursor itself, so it
// lands at the top left of an xterm-like caller's terminal too (there the
// clear leaves the cursor where the caption before it ended): both callers
// see the same screen at the menu.
TEST(DoorMode, TheTitleLandsAlikeOnABbsTerminalAndOnAnXtermLikeOne) {
  DoorDir dir;
  dir.WriteDropFile("DORINFO1.DEF", Board("John", "Smith"));
  CallerLine bbs(80, 25, CallerTerminal::Bbs), xterm(80, 25, CallerTerminal::XtermLike);
  ASSERT_TRUE(bbs.Ready() && xterm.Ready());
  DoorProcess door1(ASHTREK_BINARY, dir.Headless({{"ASHTREK_COM1", bbs.DevicePath()}}));
  DoorProcess door2(ASHTREK_BINARY, dir.Headless({{"ASHTREK_COM1", xterm.DevicePath()}}));
  ASSERT_TRUE(door1.Started() && door2.Started());
  Ends ends;
  ends.Add(bbs).Add(xterm);

  ASSERT_TRUE(ends.WaitFor([&] { return AtPromptEnding(bbs, "Choice:") && AtPromptEnding(xterm, "Choice:"); },
                           kStartMs + kPromptMs))
      << bbs.ScreenText() << "-- xterm-like:\n"
      << xterm.ScreenText();
  EXPECT_EQ(xterm.CursorRow(), 23);
  EXPECT_EQ(xterm.CursorRow(), bbs.CursorRow());
  EXPECT_EQ(xterm.CursorColumn(), bbs.CursorColumn());
  for (int row = 1; row <= 25; ++row) {
    ASSERT_EQ(xterm.Row(row), bbs.Row(row)) << "row " << row;
    for (int column = 1; column <= 80; ++column) {
      const ScreenCell a = bbs.Cell(column, row), b = xterm.Cell(column, row);
      ASSERT_TRUE(a.Foreground == b.Foreground && a.Background == b.Background && a.Bold == b.Bold)
          << "column " << column << ", row " << row;
    }
  }

  ASSERT_NO_FATAL_FAILURE(Leave(ends, bbs, "The Keep"));
  ExpectExitCode(ends.WaitExit(door1, kExitMs), 0);
  xterm.HangUp();
  EXPECT_TRUE(door2.WaitExit(kExitMs)) << "the door did not end with its caller's hang-up";
}

// ---- two nodes of one board

TEST(DoorMode, TwoNodesAtOnceEachServeTheirOwnCaller) {
  DoorDir dir;
  // A stale drop file in the door's own directory is not what either reads.
  dir.WriteDropFile("DORINFO1.DEF", Board("Wrong", "Caller"));
  dir.WriteDropFile("drop/node1/DORINFO1.DEF", Board("Ann", "Node"));
  // Node 2's file puts its caller on the second port.
  dir.WriteDropFile("drop/node2/DORINFO2.DEF", Board("Bob", "Node", "COM2"));
  CallerLine ann, bob;
  ASSERT_TRUE(ann.Ready() && bob.Ready());
  PtySession node1(ASHTREK_BINARY, dir.Local({{"ASHTREK_DROPFILE", "drop/node1/DORINFO1.DEF"},
                                              {"ASHTREK_COM1", ann.DevicePath()}}));
  // The name is matched without regard to case.
  PtySession node2(ASHTREK_BINARY, dir.Local({{"ASHTREK_DROPFILE", "drop/node2/dorinfo2.def"},
                                              {"ASHTREK_COM1", "/nonexistent/tty"},
                                              {"ASHTREK_COM2", bob.DevicePath()}}));
  ASSERT_TRUE(node1.Started() && node2.Started());
  Ends ends;
  ends.Add(ann).Add(bob).Add(node1).Add(node2);

  ASSERT_TRUE(ends.WaitFor(
      [&] {
        return node1.Row(24) == StatusBarRow("Ann Node on The Keep") &&
               node2.Row(24) == StatusBarRow("Bob Node on The Keep");
      },
      kStartMs))
      << node1.ScreenText() << "-- node 2:\n"
      << node2.ScreenText();
  ASSERT_TRUE(ends.WaitFor([&] { return AtPromptEnding(ann, "Choice:") && AtPromptEnding(bob, "Choice:"); },
                           kPromptMs))
      << ann.ScreenText() << "-- Bob:\n"
      << bob.ScreenText();
  EXPECT_NE(ann.Received().find(kTitleBytes), std::string::npos);
  EXPECT_NE(bob.Received().find(kTitleBytes), std::string::npos);

  ASSERT_NO_FATAL_FAILURE(Leave(ends, ann, "The Keep"));
  ASSERT_NO_FATAL_FAILURE(Leave(ends, bob, "The Keep"));
  ExpectExitCode(ends.WaitExit(node1, kExitMs), 0);
  ExpectExitCode(ends.WaitExit(node2, kExitMs), 0);
}

// ---- a caller on the standard streams

TEST(DoorMode, ACallerOnTheStandardStreamsSeesOnlyTheDoor) {
  DoorDir dir;
  dir.WriteDropFile("DORINFO1.DEF", Board("John", "Smith"));
  CallerLine caller;
  ASSERT_TRUE(caller.Ready());
  // The board hands over the caller's terminal as the door's own.
  DoorProcessOptions options = dir.StandardStreamsCaller(caller);
  DoorProcess door(ASHTREK_BINARY, options);
  ASSERT_NO_FATAL_FAILURE(VisitAndLeave(door, caller));
  EXPECT_EQ(caller.ScreenText(), kBlankScreen);
  ExpectOnlyDoorOutput(caller);
}

// A signal that ends the door gives the caller's terminal back as well: a
// sysop who tries the door on the standard streams of their own terminal
// gets a working shell afterwards.
TEST(DoorMode, ASignalGivesTheStandardStreamsTerminalBack) {
  for (int sig : {SIGTERM, SIGQUIT}) {
    SCOPED_TRACE(sig);
    DoorDir dir;
    dir.WriteDropFile("DORINFO1.DEF", Board("John", "Smith"));
    CallerLine caller;
    ASSERT_TRUE(caller.Ready());
    DoorProcessOptions options = dir.StandardStreamsCaller(caller);
    DoorProcess door(ASHTREK_BINARY, options);
    ASSERT_TRUE(door.Started());
    Ends ends;
    ends.Add(caller);
    ASSERT_NO_FATAL_FAILURE(SeeTheTitle(ends, caller));
    door.Kill(sig);
    auto status = ends.WaitExit(door, kExitMs);
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->Exited) << "exit code " << status->Code;
    EXPECT_EQ(status->Signal, sig);
    ExpectLineGivenBack(caller);
  }
}

// ---- end reports without a screen

// A board that runs the door without a screen of the sysop's and keeps the
// door's standard error for its log: a report the door ends with goes
// there as one plain line, never to the caller.
struct LoggedEnd {
  const char* Name;
  bool StandardStreams;  // the caller on the door's standard streams, else a device
  bool DropFile;         // the door's directory has DORINFO1.DEF
  std::vector<std::string> Args;
  const char* Device;  // ASHTREK_COM1 instead of the caller's line
  std::string Logged;  // the line after "ashtrek: ", the door directory for {dir}
  int Code;
};

void PrintTo(const LoggedEnd& c, std::ostream* os) { *os << c.Name; }

class ReportInTheLog : public ::testing::TestWithParam<LoggedEnd> {};

TEST_P(ReportInTheLog, ReachesTheStandardErrorAndNeverTheCaller) {
  const LoggedEnd& c = GetParam();
  DoorDir dir;
  if (c.DropFile) dir.WriteDropFile("DORINFO1.DEF", Board("John", "Smith"));
  CallerLine caller;
  ASSERT_TRUE(caller.Ready());
  const fs::path log = dir.Path() / "board.log";
  const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(logFd, 0);
  DoorProcessOptions options = dir.Headless({{"ASHTREK_COM1", c.Device            ? c.Device
                                                              : c.StandardStreams ? "stdio"
                                                                                  : caller.DevicePath()}});
  if (!c.Args.empty()) options.Args = c.Args;
  if (c.StandardStreams) OnTheCallersTerminal(options, caller);
  options.Stderr = logFd;
  DoorProcess door(ASHTREK_BINARY, options);
  close(logFd);
  ASSERT_TRUE(door.Started());
  Ends ends;
  ends.Add(caller);

  ASSERT_NO_FATAL_FAILURE(ExpectExitCode(ends.WaitExit(door, kExitMs), c.Code));
  std::string logged = "ashtrek: " + c.Logged + "\n";
  if (auto at = logged.find("{dir}"); at != std::string::npos)
    logged.replace(at, 5, fs::canonical(dir.Path()).string());
  EXPECT_EQ(ScratchDir::Read(log), logged);
  caller.Pump(100);
  EXPECT_EQ(caller.Received(), "");
}

INSTANTIATE_TEST_SUITE_P(
    DoorMode, ReportInTheLog,
    ::testing::Values(
        LoggedEnd{"NoDropFileCallerOnADevice",
                  false,
                  false,
                  {},
                  nullptr,
                  "DORINFO1.DEF FILE NOT FOUND! ({dir}/dorinfo1.def)",
                  2},
        LoggedEnd{"NoDropFileCallerOnTheStandardStreams",
                  true,
                  false,
                  {},
                  nullptr,
                  "DORINFO1.DEF FILE NOT FOUND! ({dir}/dorinfo1.def)",
                  2},
        LoggedEnd{"NoDropFileAtTheThirdArgument",
                  true,
                  true,
                  {"0", "1", "drop/node2/DORINFO2.DEF"},
                  nullptr,
                  "DORINFO1.DEF FILE NOT FOUND! ({dir}/drop/node2/DORINFO2.DEF)",
                  2},
        LoggedEnd{
            "NoDriver", false, true, {}, "/nonexistent/tty", "Fossil driver is not loaded. (port 1)", 1}),
    CaseName{});

// A stand-in for the system log: a datagram socket that a door run in a
// mount namespace of its own finds as /dev/log. Where the machine has no
// such namespaces for the test, the door runs without it and its report
// goes to the machine's own log (or nowhere), unchecked.
class TestSystemLog {
 public:
  explicit TestSystemLog(const fs::path& dir) : guard_(true), dev_(dir / "dev") {
    fs::create_directories(dev_);
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (dev_ / "log").string();
    if (fd_ < 0 || path.size() >= sizeof address.sun_path) return;
    path.copy(address.sun_path, path.size());
    bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~TestSystemLog() {
    if (fd_ >= 0) close(fd_);
  }
  TestSystemLog(const TestSystemLog&) = delete;
  TestSystemLog& operator=(const TestSystemLog&) = delete;

  // In the door's child: /dev is the directory of the socket. Ends the
  // child with kNoNamespace when the machine will not have it.
  std::function<void()> InChild() const {
    return [dev = dev_.string(), bound = bound_] {
      const int flags = geteuid() == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS;
      if (!bound || unshare(flags) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount(dev.c_str(), "/dev", nullptr, MS_BIND | MS_REC, nullptr) != 0)
        _exit(kNoNamespace);
    };
  }
  // The next message, or empty after the time.
  std::string Receive(int timeoutMs) const {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return {};
    char buf[4096];
    const ssize_t n = recv(fd_, buf, sizeof buf, 0);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
  }

  static constexpr int kNoNamespace = 120;

 private:
  MountsGuard guard_;  // the door's namespace copies no test's FUSE mount
  fs::path dev_;
  int fd_ = -1;
  bool bound_ = false;
};

// The board hands the caller over as the door's standard streams and
// standard error alike (one terminal for everything): the report goes to
// the system log, never to the caller.
TEST(DoorMode, AReportWithTheStandardErrorOnTheCallersLineGoesToTheSystemLog) {
  DoorDir dir;
  TestSystemLog systemLog(dir.Path());
  CallerLine caller;
  ASSERT_TRUE(caller.Ready());
  auto run = [&](bool inNamespace) {
    DoorProcessOptions options = dir.StandardStreamsCaller(caller);
    if (inNamespace) options.InChild = systemLog.InChild();
    DoorProcess door(ASHTREK_BINARY, options);
    Ends ends;
    ends.Add(caller);
    auto status = ends.WaitExit(door, kExitMs);
    return std::make_pair(status, door.Pid());
  };
  auto [status, pid] = run(true);
  const bool checked = !(status && status->Exited && status->Code == TestSystemLog::kNoNamespace);
  if (!checked) std::tie(status, pid) = run(false);
  ASSERT_NO_FATAL_FAILURE(ExpectExitCode(status, 2));
  caller.Pump(100);
  EXPECT_EQ(caller.Received(), "");
  if (!checked) GTEST_SKIP() << "no mount namespace for a test system log: the log line was not checked";
  // Facility user, priority error (1 * 8 + 3), the ident and the process.
  const std::string message = systemLog.Receive(5000);
  EXPECT_EQ(message.rfind("<11>", 0), 0u) << message;
  const std::string expected = "ashtrek[" + std::to_string(pid) + "]: DORINFO1.DEF FILE NOT FOUND! (" +
                               fs::canonical(dir.Path()).string() + "/dorinfo1.def)";
  EXPECT_NE(message.find(expected), std::string::npos) << message;
}

// The same for a caller on a socket that is the door's standard streams
// and standard error, as inetd hands it over, named as descriptor 0: the
// door keeps off it from the start, as off "stdio".
TEST(DoorMode, AReportWithTheStandardErrorOnTheCallersSocketGoesToTheSystemLog) {
  DoorDir dir;
  TestSystemLog systemLog(dir.Path());
  auto run = [&](bool inNamespace) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
      return std::make_tuple(std::optional<ExitStatus>(), pid_t{0}, std::string("no socket"));
    DoorProcessOptions options = dir.Headless({});
    options.Args = {"--line", "telnet:fd:0"};
    options.Stdin = options.Stdout = options.Stderr = sv[0];
    if (inNamespace) options.InChild = systemLog.InChild();
    DoorProcess door(ASHTREK_BINARY, options);
    close(sv[0]);
    CallerSocket caller(sv[1], true);
    std::optional<ExitStatus> status;
    caller.WaitFor([&] { return (status = door.WaitExit(0)).has_value(); }, kExitMs);
    caller.Pump(100);
    return std::make_tuple(status, door.Pid(), caller.Received());
  };
  auto [status, pid, received] = run(true);
  const bool checked = !(status && status->Exited && status->Code == TestSystemLog::kNoNamespace);
  if (!checked) std::tie(status, pid, received) = run(false);
  ASSERT_NO_FATAL_FAILURE(ExpectExitCode(status, 2));
  EXPECT_EQ(received, "");
  if (!checked) GTEST_SKIP() << "no mount namespace for a test system log: the log line was not checked";
  const std::string expected = "ashtrek[" + std::to_string(pid) + "]: DORINFO1.DEF FILE NOT FOUND! (" +
                               fs::canonical(dir.Path()).string() + "/dorinfo1.def)";
  EXPECT_NE(systemLog.Receive(5000).find(expected), std::string::npos);
}

TEST(DoorMode, ACallerOnTheStandardStreamsBesideTheBoardScreen) {
  DoorDir dir;
  dir.WriteDropFile("DORINFO1.DEF", Board("John", "Smith"));
  CallerLine caller;
  ASSERT_TRUE(caller.Ready());
  auto local = BesideTheBoard(caller, dir.Local({{"ASHTREK_COM1", "stdio"}}));
  ASSERT_TRUE(local->Started());
  Ends ends;
  ends.Add(caller).Add(*local);

  ASSERT_NO_FATAL_FAILURE(SeeTheTitle(ends, caller)) << "-- board screen:\n" << local->ScreenText();
  ASSERT_TRUE(ends.WaitFor(
      [&] {
        return local->Row(24) == StatusBarRow("John Smith on The Keep") && local->Row(25) == kMinutesLine;
      },
      kPromptMs))
      << local->ScreenText();
  ASSERT_NO_FATAL_FAILURE(Leave(ends, caller, "The Keep"));
  ExpectExitCode(ends.WaitExit(*local, kExitMs), 0);
  EXPECT_EQ(caller.ScreenText(), kBlankScreen);
  ExpectOnlyDoorOutput(caller);
}

// The caller on the standard streams beside the board's screen, ended
// every way a door ends: the caller's line carries the door's bytes and
// nothing after the last of them (the terminal's hand-back goes to the
// board's screen). A caller who hangs up reads nothing more anyway; the
// board's SIGHUP is the lost carrier that can be watched.
struct EndBeside {
  const char* Name;
  const char* Minutes;  // line 12 of the drop file; nullptr: no drop file
  // How the end comes once the menu is up; null: by itself.
  std::function<void(Ends&, CallerLine&, PtySession&)> End;
  std::string LastBytes;  // what the caller's line ends with
  int Code;               // the exit code, or
  int Signal;             // the signal the door dies of
};

void PrintTo(const EndBeside& c, std::ostream* os) { *os << c.Name; }

class EndsBesideTheBoard : public ::testing::TestWithParam<EndBeside> {};

TEST_P(EndsBesideTheBoard, LeaveTheCallerNothingAfterTheDoorsLastByte) {
  const EndBeside& c = GetParam();
  DoorDir dir;
  if (c.Minutes) {
    DropFile drop = Board("John", "Smith");
    drop.Minutes = c.Minutes;
    dir.WriteDropFile("DORINFO1.DEF", drop);
  }
  CallerLine caller;
  ASSERT_TRUE(caller.Ready());
  auto local = BesideTheBoard(caller, dir.Local({{"ASHTREK_COM1", "stdio"}}));
  ASSERT_TRUE(local->Started());
  Ends ends;
  ends.Add(caller).Add(*local);
  if (c.End) {
    ASSERT_TRUE(ends.WaitFor([&] { return AtPromptEnding(caller, "Choice:"); }, kStartMs))
        << caller.ScreenText();
    ASSERT_TRUE(ends.WaitFor([&] { return AtPromptEnding(*local, "Choice:"); }, kPromptMs))
        << local->ScreenText();
    ASSERT_NO_FATAL_FAILURE(c.End(ends, caller, *local));
  }
  const auto status = ends.WaitExit(*local, kSceneMs);
  if (c.Signal != 0) {
    ExpectEndedBySignal(status, c.Signal);
  } else {
    ExpectExitCode(status, c.Code);
  }
  caller.Pump(200);
  const std::string& got = caller.Received();
  ASSERT_GE(got.size(), c.LastBytes.size());
  EXPECT_EQ(got.substr(got.size() - c.LastBytes.size()), c.LastBytes);
  if (c.LastBytes.empty()) {
    EXPECT_EQ(got, "");
  }
}

const std::string kTimeLimitBytes = "\x0cLocal time limit reached. Exiting door...\r\n\r\n";

INSTANTIATE_TEST_SUITE_P(
    DoorMode, EndsBesideTheBoard,
    ::testing::Values(
        EndBeside{"Quit", "45",
                  [](Ends& ends, CallerLine& caller, PtySession&) {
                    ASSERT_NO_FATAL_FAILURE(Leave(ends, caller, "The Keep"));
                  },
                  "\x0c", 0, 0},
        EndBeside{"TimeLimit", "0", nullptr, kTimeLimitBytes, 3, 0},
        EndBeside{"CarrierLostBySighup", "45",
                  [](Ends&, CallerLine&, PtySession& local) { local.Kill(SIGHUP); }, "Choice:", 2, 0},
        EndBeside{"CtrlCAtTheBoardScreen", "45",
                  [](Ends&, CallerLine&, PtySession& local) { local.Send("\x03"); }, "Choice:", 255, 0},
        EndBeside{"Sigterm", "45", [](Ends&, CallerLine&, PtySession& local) { local.Kill(SIGTERM); },
                  "Choice:", 0, SIGTERM},
        EndBeside{"NoDropFile", nullptr, nullptr, "", 2, 0}),
    CaseName{});

// ---- a local session by the drop file

// Line 4 says COM0: a local session, whatever the port's device. Started
// on the sysop's terminal with the caller's line set to the standard
// streams, the door draws on that terminal and reads its keyboard, as
// with /L.
TEST(DoorMode, ComZeroOnTheStandardStreamsIsALocalSessionOnThatTerminal) {
  DoorDir dir;
  dir.WriteDropFile("DORINFO1.DEF", Board("John", "Smith", "COM0"));
  PtySession local(ASHTREK_BINARY, dir.Local({{"ASHTREK_COM1", "stdio"}}));
  ASSERT_TRUE(local.Started());

  ASSERT_TRUE(local.WaitFor(
      [&] {
        return local.Row(24) == StatusBarRow("John Smith on The Keep") && local.Row(25) == kMinutesLine &&
               AtPromptEnding(local, "Choice:");
      },
      kStartMs))
      << local.ScreenText();
  EXPECT_TRUE(local.AltScreen());
  local.Send("4");
  ASSERT_TRUE(local.WaitFor(
      [&] { return AtPromptEnding(local, "return to The Keep by pressing <ENTER>..."); }, kPromptMs))
      << local.ScreenText();
  local.Send("\r");
  ExpectExitCode(local.WaitExit(kSceneMs), 0);
  ExpectShellTerminal(local);
}

// The sysop's terminal of a COM0 session hangs up: the door ends as a
// local session does, by that signal.
TEST(DoorMode, ComZeroEndsWithTheHangUpOfItsTerminal) {
  DoorDir dir;
  dir.WriteDropFile("DORINFO1.DEF", Board("John", "Smith", "COM0"));
  PtySession local(ASHTREK_BINARY, dir.Local({{"ASHTREK_COM1", "stdio"}}));
  ASSERT_TRUE(local.WaitFor([&] { return AtPromptEnding(local, "Choice:"); }, kStartMs))
      << local.ScreenText();
  local.HangUp();
  ExpectEndedBySignal(local.WaitExit(kExitMs), SIGHUP);
}

// ---- a DOOR32.SYS of comm type 0 on the standard streams

// A board that starts standard-I/O doors on the caller's pseudo-terminal
// (their standard streams and controlling terminal) writes a DOOR32.SYS of
// comm type 0 and handle -1, with a LF alone at each line's end. With the
// caller's line named as the standard streams, by the port's setting or by
// an option, that is a door session there: the caller gets the door's own
// bytes, no local screen.
TEST(DoorMode, ADoor32SysOfCommTypeZeroOnTheStandardStreamsIsADoorSession) {
  const std::string door32 = "0\n-1\n38400\nThe Keep\n1\nJohn Smith\nJohn Smith\n100\n45\n1\n1\n";
  const struct {
    const char* name;
    std::vector<std::string> args;
    bool portSetting;  // ASHTREK_COM1=stdio, else no setting at all
  } starts[] = {{"the door's own", {"0", "1", "door32.sys"}, true},
                {"the kits' options", {"--line", "stdio", "-D", "door32.sys"}, false}};
  for (const auto& start : starts) {
    SCOPED_TRACE(start.name);
    DoorDir dir;
    ScratchDir::Write(dir.Path() / "door32.sys", door32);
    CallerLine caller;
    ASSERT_TRUE(caller.Ready());
    DoorProcessOptions options = dir.StandardStreamsCaller(caller);
    if (!start.portSetting) options.Env.clear();
    options.Args = start.args;
    DoorProcess door(ASHTREK_BINARY, options);
    ASSERT_NO_FATAL_FAILURE(VisitAndLeave(door, caller));
    ExpectOnlyDoorOutput(caller);
    // Code page 437 as it is, never turned into UTF-8 for a local screen.
    EXPECT_EQ(caller.Received().find(kBullets), std::string::npos);
  }
}

// ---- the command lines boards start the door with

// Each command line starts the visit it names, with the drop file it
// names: the door's own form and the door kits' options side by side. A
// stale drop file in the door directory is read only when nothing names
// another.
struct StartCase {
  const char* Name;
  // "{outside}" stands for a directory outside the door directory, which
  // then holds the caller's drop file; "{line}" for the caller's line,
  // which is otherwise named by ASHTREK_COM1.
  std::vector<std::string> Args;
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.Name; }

class CommandLineStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(CommandLineStart, PlaysWithTheDropFileItNames) {
  DoorDir dir;
  ScratchDir outside;
  CallerLine caller;
  ASSERT_TRUE(caller.Ready());
  bool dropOutside = false, lineNamed = false;
  std::vector<std::string> args;
  for (std::string arg : GetParam().Args) {
    for (const auto& [mark, value] :
         {std::pair<std::string, std::string>{"{outside}", outside.Path().string()},
          {"{line}", caller.DevicePath()}}) {
      if (const auto at = arg.find(mark); at != std::string::npos) {
        arg.replace(at, mark.size(), value);
        (mark == "{line}" ? lineNamed : dropOutside) = true;
      }
    }
    args.push_back(arg);
  }
  DropFile stale = Board("Wrong", "Caller");
  stale.Bbs = "Wrong Board";
  dir.WriteDropFile("DORINFO1.DEF", dropOutside ? stale : Board("John", "Smith"));
  if (dropOutside) WriteDropFile(outside.Path() / "DORINFO1.DEF", Board("John", "Smith"));
  DoorProcessOptions options = dir.Headless({});
  if (!lineNamed) options.Env = {{"ASHTREK_COM1", caller.DevicePath()}};
  options.Args = args;
  DoorProcess door(ASHTREK_BINARY, options);
  ASSERT_NO_FATAL_FAILURE(VisitAndLeave(door, caller));
  ExpectOnlyDoorOutput(caller);
}

INSTANTIATE_TEST_SUITE_P(DoorMode, CommandLineStart,
                         ::testing::Values(
                             // A board that passes its node number after the door's two arguments.
                             StartCase{"NodeNumberThird", {"0", "1", "5"}},
                             StartCase{"DropFileThird", {"0", "1", "{outside}/DORINFO1.DEF"}},
                             StartCase{"DashD", {"-D", "{outside}/DORINFO1.DEF"}},
                             StartCase{"SlashDAndSlashNAttached", {"/D{outside}/dorinfo1.def", "/N1"}},
                             StartCase{"LineOptionAndDashD",
                                       {"--line", "{line}", "-N", "2", "-D", "{outside}/DORINFO1.DEF"}}),
                         CaseName{});

// ---- a board that replaces the environment

// The board's door set-up replaces the whole environment with fixed
// values and can fill in the node's drop file only in the arguments: the
// door directory as the working directory, the arguments "0 1" and the
// drop file's path, ASHTREK_COM1=stdio and nothing else; the caller's
// terminal is the door's standard streams. A stale DORINFO1.DEF in the
// door directory is not what it reads.
TEST(DoorMode, ABoardThatReplacesTheEnvironmentNamesTheDropFileThird) {
  DoorDir dir;
  DropFile stale = Board("Wrong", "Caller");
  stale.Bbs = "Wrong Board";
  dir.WriteDropFile("DORINFO1.DEF", stale);
  dir.WriteDropFile("drop/node2/DORINFO2.DEF", Board("alice", "alice"));
  CallerLine caller;
  ASSERT_TRUE(caller.Ready());
  DoorProcessOptions options = dir.StandardStreamsCaller(caller);
  options.ReplaceEnvironment = true;
  options.Args = {"0", "1", (dir.Path() / "drop/node2/DORINFO2.DEF").string()};
  DoorProcess door(ASHTREK_BINARY, options);
  ASSERT_NO_FATAL_FAILURE(VisitAndLeave(door, caller));
  ExpectOnlyDoorOutput(caller);
}

}  // namespace
}  // namespace ashtrek::test

#else

TEST(DoorMode, NeedsLibvterm) { GTEST_SKIP() << "libvterm was not found"; }

#endif  // ASHTREK_HAVE_VTERM
