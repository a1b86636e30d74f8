/*
 * Checks how ReadDropFile turns a DORINFO-style file into the global Session, and which file it
 * picks when arguments, environment and default name compete. A test builds the bytes with
 * DropFile, writes them to a scratch directory and calls the reader inside ScriptedPlatform::Run,
 * which yields an exit code if the program ended and no value if the reader returned. Command
 * arguments and environment settings steer the reader, so they must be in place before the call.
 * Session is shared too: some loops reset it for each case, others count on the reader to
 * overwrite the fields they compare.
 */
#include "session/drop_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/session_state.h"
#include "machine/console.h"
#include "session/startup.h"
#include "support/drop_file_builder.h"
#include "support/scratch_dir.h"
#include "support/scripted_platform.h"

namespace ashtrek {
namespace {

using test::DropFile;
using test::ScopedSetting;
using test::ScratchDir;
using test::ScriptedPlatform;

class DropFileTest : public ::testing::Test {
 protected:
  // The argument "0" leaves the speed to the file's own line; another number would override it, as
  // TheSpeed shows. Arguments are global, so the destructor empties them for the next test.
  DropFileTest() { SetCommandArguments({"0"}); }
  ~DropFileTest() override { SetCommandArguments({}); }

  // Reads the file; false when the program ended instead.
  bool Read(const std::string& bytes, const char* name = "DORINFO1.DEF") {
    // The default name is upper case while DropFileName gives dorinfo1.def, so the tests using it
    // also depend on the file being found whatever its case.
    ScratchDir::Write(name, bytes);
    return !machine.Run([] { ReadDropFile(); }).has_value();
  }
  // The local screen's line, and the sysop's report naming the path tried
  // (relative paths from the current directory).
  void ExpectNotFound(std::optional<int> code, const std::string& tried = "dorinfo1.def") {
    EXPECT_EQ(code, 2);
    // The scratch path is made canonical because the reader reports a full path from the current
    // directory, which may differ in spelling if a symbolic link leads there. An absolute path is
    // expected back unchanged.
    const std::filesystem::path full =
        tried.front() == '/' ? std::filesystem::path(tried) : std::filesystem::canonical(dir.Path()) / tried;
    EXPECT_EQ(machine.Reports,
              std::vector<std::string>{"DORINFO1.DEF FILE NOT FOUND! (" + full.string() + ")"});
    EXPECT_EQ(machine.Hints,
              std::vector<std::string>{"no drop file at " + full.string() +
                                       " (name it with -D or ASHTREK_DROPFILE; see ashtrek(6))"});
    machine.Reports.clear();
    machine.Hints.clear();
    // The message has 28 characters; the two blanks after it show that the path in the sysop's
    // report, which would start with " (", stays off the local screen.
    EXPECT_EQ(machine.RowText(1).substr(0, 30), "DORINFO1.DEF FILE NOT FOUND!  ");
    EXPECT_EQ(ConsoleRow(), 2);
    EXPECT_EQ(ConsoleColumn(), 1);
    // The whole list is compared, so any other recorded pause on the same machine would fail here.
    EXPECT_EQ(machine.Delays, std::vector<std::uint32_t>{2000});
    EXPECT_TRUE(machine.Sent.empty());
  }

  ScriptedPlatform machine;
  ScratchDir dir;
  // Hides a setting from the surrounding environment for the whole test. Tests that need one nest
  // their own ScopedSetting, and this unset state returns when that ends.
  ScopedSetting noPath{"ASHTREK_DROPFILE", nullptr};
};

TEST_F(DropFileTest, ReadsTheBoardsLines) {
  // A port the file does not name, so the 1 expected below can only come from its port line.
  Session.ComPort = 3;
  ASSERT_TRUE(Read(DropFile{}.Bytes()));
  EXPECT_EQ(Session.BbsName.str(), "The Ash Heap");
  EXPECT_EQ(Session.UserName.str(), "JOHN SMITH");
  EXPECT_EQ(Session.ComPort, 1);
  EXPECT_FALSE(Session.LocalMode);
  EXPECT_EQ(Session.BaudRate, 2400);
  EXPECT_EQ(Session.MinutesLeft, 45);
  EXPECT_TRUE(machine.Delays.empty());
}

TEST_F(DropFileTest, AMissingFileEndsTheProgram) {
  ExpectNotFound(machine.Run([] { ReadDropFile(); }));
}

TEST_F(DropFileTest, AReadOnlyFileCountsAsMissing) {
  ScratchDir::Write("dorinfo1.def", DropFile{}.Bytes(), 0444);
  ExpectNotFound(machine.Run([] { ReadDropFile(); }));
  // The program must end before anything from the file reaches Session.
  EXPECT_TRUE(Session.BbsName.empty());
}

TEST_F(DropFileTest, ShortFilesAndEndMarksLeaveTheRestEmpty) {
  DropFile d;
  std::string full = d.Bytes();
  std::string fiveLines = full.substr(0, full.find(d.Unused + "\r\n"));
  // Keeps "SM" of the last name and puts a Ctrl-Z after it. The bytes behind the mark must not be
  // read, so the name is "JOHN SM" and the minutes fall back to 30.
  std::string cutInLastName = full.substr(0, full.find("SMITH") + 2) + "\x1a" + "ITH\r\nx\r\n";
  struct Case {
    std::string bytes, user;
    std::int16_t minutes;
  } cases[] = {{fiveLines, "", 30}, {cutInLastName, "JOHN SM", 30}, {"", "", 30}};
  for (const Case& c : cases) {
    Session = SessionState{};
    ASSERT_TRUE(Read(c.bytes));
    EXPECT_EQ(Session.UserName.str(), c.user);
    EXPECT_EQ(Session.MinutesLeft, c.minutes);
  }
  // Session still holds the last case here, the empty file: no board name and the fallback speed.
  EXPECT_EQ(Session.BbsName.str(), "");
  EXPECT_EQ(Session.BaudRate, 19200);
}

TEST_F(DropFileTest, LongLinesAreCutAndTheRestSkipped) {
  DropFile d;
  d.Bbs = std::string(300, 'B');
  d.Port = "COM2";
  d.First = std::string(200, 'F');
  d.Last = std::string(100, 'L');
  ASSERT_TRUE(Read(d.Bytes()));
  EXPECT_EQ(Session.BbsName.str(), std::string(255, 'B'));
  EXPECT_EQ(Session.ComPort, 2);
  // 200 characters, one space and 54 more fill the 255 a text can hold. The correct minutes then
  // prove that the rest of a long line was skipped, not taken as the next line.
  EXPECT_EQ(Session.UserName.str(), std::string(200, 'F') + " " + std::string(54, 'L'));
  EXPECT_EQ(Session.MinutesLeft, 45);
}

TEST_F(DropFileTest, OnlyComOneAndTwoSetThePort) {
  struct Case {
    const char* port;
    std::int16_t comPort;
    bool local;
  } cases[] = {{"COM0", 3, true},   {"COM1", 1, false},  {"COM2", 2, false}, {"com1", 3, false},
               {"COM1 ", 3, false}, {" COM1", 3, false}, {"COM3", 3, false}, {"", 3, false}};
  for (const Case& c : cases) {
    Session = SessionState{};
    // No port line in the table sets 3, so a 3 afterwards means the port was left alone. The match
    // is exact in case and blanks, and COM0 switches to local mode without changing the port.
    Session.ComPort = 3;
    DropFile d;
    d.Port = c.port;
    ASSERT_TRUE(Read(d.Bytes()));
    EXPECT_EQ(Session.ComPort, c.comPort) << '"' << c.port << '"';
    EXPECT_EQ(Session.LocalMode, c.local) << '"' << c.port << '"';
    EXPECT_EQ(Session.UserName.str(), "JOHN SMITH");
    EXPECT_EQ(Session.BaudRate, 2400);
  }
}

// With argument "0" the line's first word is parsed, so "9600,N,8,1" is no number and gives 19200,
// while "$2580" is hexadecimal for 9600. Any other argument replaces the line even when it is not
// a number: "2400x" gives 19200, not the line's 9600. Only the exact text "0" defers to the file;
// "00" is a speed of 0.
TEST_F(DropFileTest, TheSpeed) {
  struct Case {
    std::string argument, line;
    std::int32_t baud;
  } cases[] = {
      {"0", "2400 BAUD,N,8,1", 2400},
      {"0", "", 19200},
      {"0", "0 BAUD", 0},
      {"0", " \t 14400 BAUD", 14400},
      {"0", "9600,N,8,1", 19200},
      {"0", "57600", 57600},
      {"0", "$2580", 9600},
      {"38400", "2400 BAUD", 38400},
      {"38400", "", 38400},
      {"2400x", "9600", 19200},
      {"/l", "9600", 19200},
      {"00", "9600", 0},
      {"", "9600", 19200},
      {std::string(255, '0'), "9600", 0},
      {std::string(256, '0'), "9600", 19200},  // longer than a text
      {std::string(300, '0'), "9600", 19200},
  };
  for (const Case& c : cases) {
    SetCommandArguments({c.argument, "1"});
    DropFile d;
    d.Speed = c.line;
    ASSERT_TRUE(Read(d.Bytes()));
    EXPECT_EQ(Session.BaudRate, c.baud) << '"' << c.argument << "\" \"" << c.line << '"';
  }
}

// The whole line must be a number: leading blanks pass, a trailing one gives 30. Values wrap to 16
// bits, so 70000 becomes 70000 - 65536 = 4464. Session is not reset between cases, so the reader
// itself must store the 30.
TEST_F(DropFileTest, TheMinutes) {
  struct Case {
    const char* line;
    std::int16_t minutes;
  } cases[] = {{"45", 45}, {"   45", 45}, {"45 ", 30},     {"-5", -5},      {"", 30},
               {"x", 30},  {"0", 0},      {"70000", 4464}, {"$7FFF", 32767}};
  for (const Case& c : cases) {
    DropFile d;
    d.Minutes = c.line;
    ASSERT_TRUE(Read(d.Bytes()));
    EXPECT_EQ(Session.MinutesLeft, c.minutes) << '"' << c.line << '"';
  }
}

TEST_F(DropFileTest, LinesAfterTheTwelfthAreNotRead) {
  DropFile d;
  d.Speed = "57600 BAUD,N,8,1";
  // If the reader went past the twelfth line, the "-1" or the long line could disturb the values
  // checked below.
  ASSERT_TRUE(Read(d.Bytes() + "-1\r\n" + std::string(1000, 'z') + "\r\n\x1a"));
  EXPECT_EQ(Session.BaudRate, 57600);
  EXPECT_EQ(Session.MinutesLeft, 45);
  EXPECT_EQ(Session.UserName.str(), "JOHN SMITH");
}

TEST_F(DropFileTest, TheEnvironmentMayNameAFileElsewhere) {
  // A decoy under the default name: reading it would show "Wrong board".
  ScratchDir::Write("dorinfo1.def", "Wrong board\r\n");
  std::filesystem::create_directories("node1");
  DropFile d;
  d.Bbs = "Node one";
  ScratchDir::Write("node1/DORINFO2.DEF", d.Bytes());

  const std::string absolute = (dir.Path() / "node1/dorinfo2.def").string();
  for (const std::string& path : {absolute, std::string("node1/DORINFO2.DEF")}) {
    ScopedSetting env("ASHTREK_DROPFILE", path.c_str());
    // The name comes back as it was set, although the absolute path spells the file in lower case
    // and it is stored in upper case.
    EXPECT_EQ(DropFileName(), path);
    ASSERT_FALSE(machine.Run([] { ReadDropFile(); }).has_value());
    EXPECT_EQ(Session.BbsName.str(), "Node one");
  }
  {
    // The named file does not exist but the decoy still does, so this also proves that there is no
    // falling back to the default name.
    ScopedSetting env("ASHTREK_DROPFILE", "node1/dorinfo3.def");
    ExpectNotFound(machine.Run([] { ReadDropFile(); }), "node1/dorinfo3.def");
  }
  EXPECT_EQ(DropFileName(), "dorinfo1.def");
}

// A board that can fill in the path only in the door's arguments names it
// third: that wins over the environment, which wins over the door's own
// directory.
TEST_F(DropFileTest, AThirdArgumentNamesTheFileBeforeTheEnvironment) {
  std::filesystem::create_directories("drop/node2");
  std::filesystem::create_directories("env");
  for (const char* name : {"dorinfo1.def", "env/DORINFO1.DEF", "drop/node2/DORINFO2.DEF"}) {
    DropFile d;
    // Each file carries its own path as the board name, so BbsName tells which one was read.
    d.Bbs = name;
    ScratchDir::Write(name, d.Bytes());
  }
  const std::string third = (dir.Path() / "drop/node2/dorinfo2.def").string();
  struct Case {
    std::vector<std::string> args;
    const char* environment;
    std::string read;
  } cases[] = {
      {{"0", "1", third}, "env/DORINFO1.DEF", "drop/node2/DORINFO2.DEF"},
      {{"0", "1", "drop/node2/DORINFO2.DEF", "ignored"}, nullptr, "drop/node2/DORINFO2.DEF"},
      {{"0", "1"}, "env/DORINFO1.DEF", "env/DORINFO1.DEF"},
      {{"0", "1"}, nullptr, "dorinfo1.def"},
      {{"0", "1"}, "", "dorinfo1.def"},  // set but empty counts as unset
      {{"0"}, nullptr, "dorinfo1.def"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.size() >= 3 ? c.args[2] : c.environment ? c.environment : "none");
    ScopedSetting env("ASHTREK_DROPFILE", c.environment);
    SetCommandArguments(c.args);
    ASSERT_FALSE(machine.Run([] { ReadDropFile(); }).has_value());
    EXPECT_EQ(Session.BbsName.str(), c.read);
  }
  // A third argument that names nothing is missing, whatever else there is.
  ScopedSetting env("ASHTREK_DROPFILE", "env/DORINFO1.DEF");
  SetCommandArguments({"0", "1", "drop/node3/DORINFO3.DEF"});
  ExpectNotFound(machine.Run([] { ReadDropFile(); }), "drop/node3/DORINFO3.DEF");
}

// Boards that know only a handle write it on both name lines, or leave the
// last name empty: the name is the handle alone. Every other pair is
// first name, one space, last name.
TEST_F(DropFileTest, TheCallersName) {
  // The two names are compared exactly, so a difference in case or a trailing blank makes them a
  // pair. The comparison comes before the cut to 255: two equal names of 200 characters give 200,
  // not a joined and shortened text. An empty first name still keeps the space, as in " smith".
  struct Case {
    std::string first, last, user;
  } cases[] = {
      {"JOHN", "SMITH", "JOHN SMITH"},
      {"alice", "alice", "alice"},
      {"alice", "", "alice"},
      {"alice", "ALICE", "alice ALICE"},
      {"alice", "alice ", "alice alice "},
      {"", "smith", " smith"},
      {"", "", ""},
      {"Jo Ann", "Jo Ann", "Jo Ann"},
      {std::string(200, 'F'), std::string(200, 'F'), std::string(200, 'F')},
  };
  for (const Case& c : cases) {
    DropFile d;
    d.First = c.first;
    d.Last = c.last;
    ASSERT_TRUE(Read(d.Bytes()));
    EXPECT_EQ(Session.UserName.str(), c.user) << '"' << c.first << "\" \"" << c.last << '"';
  }
}

}  // namespace
}  // namespace ashtrek
