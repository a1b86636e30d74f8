// DOOR32.SYS and DOOR.SYS as boards write them, read into the session
// record beside DORINFO1.DEF.
#include "session/drop_formats.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/session_state.h"
#include "machine/console.h"
#include "session/drop_file.h"
#include "session/startup.h"
#include "support/drop_file_builder.h"
#include "support/scratch_dir.h"
#include "support/scripted_platform.h"

namespace ashtrek {
namespace {

using test::ScopedSetting;
using test::ScratchDir;
using test::ScriptedPlatform;

std::string Joined(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
  std::string s;
  for (const auto& line : lines) s += line + end;
  return s;
}

// The eleven lines of a DOOR32.SYS from a board that hands the caller's
// telnet socket over as descriptor 5.
std::vector<std::string> Door32Lines() {
  return {"2", "5", "38400", "Mystic BBS v1.12 A48", "17", "Jane Doe", "jdoe", "255", "58", "1", "3"};
}

// A DOOR.SYS of 52 lines, or the 31 of older boards.
std::vector<std::string> DoorSysLines(std::size_t count = 52) {
  std::vector<std::string> l = {"COM1:", "57600", "8",        "1",        "115200",   "Y",        "Y",
                                "Y",     "Y",     "Jane Doe", "Anywhere", "555-1212", "555-1212", "",
                                "30",    "12",    "12/23/26", "3480",     "58",       "GR",       "25",
                                "N",     "1,2,3", "1",        "12/31/99", "17",       "X",        "0",
                                "0",     "0",     "9999"};
  const std::vector<std::string> rest = {
      "01/01/70", "C:\\BBS\\WORK\\", "C:\\BBS\\", "Sys Op", "jdoe", "00:00", "Y", "Y",     "Y", "7", "0",
      "12/23/26", "10:00",           "10:05",     "32768",  "0",    "0",     "0", "Hello", "0", "0"};
  l.insert(l.end(), rest.begin(), rest.end());
  l.resize(count);
  return l;
}

class DropFormatsTest : public ::testing::Test {
 protected:
  DropFormatsTest() { SetCommandArguments({"0"}); }
  ~DropFormatsTest() override { SetCommandArguments({}); }

  // Reads the bytes as a file of this name; false when the program ended.
  bool Read(const std::string& name, const std::string& bytes) {
    Session = SessionState{};
    Session.ComPort = 3;
    ScratchDir::Write(name, bytes);
    ScopedSetting path("ASHTREK_DROPFILE", name.c_str());
    return !machine.Run([] { ReadDropFile(); }).has_value();
  }

  ScriptedPlatform machine;
  ScratchDir dir;
};

TEST_F(DropFormatsTest, TheNameChoosesTheLayout) {
  struct Case {
    const char* path;
    std::string_view layout;
  } cases[] = {{"DOOR32.SYS", "DOOR32.SYS"},
               {"door32.sys", "DOOR32.SYS"},
               {"/bbs/node2/Door32.Sys", "DOOR32.SYS"},
               {"DOOR.SYS", "DOOR.SYS"},
               {"node1/door.sys", "DOOR.SYS"},
               {"dorinfo1.def", "DORINFO*.DEF"},
               {"DORINFO2.DEF", "DORINFO*.DEF"},
               {"DOOR32.SYS.bak", "DORINFO*.DEF"},
               {"MYDOOR.SYS", "DORINFO*.DEF"},
               {"door32.sys/", "DORINFO*.DEF"},
               {"DOOR32.SYS/x", "DORINFO*.DEF"}};
  for (const Case& c : cases) EXPECT_EQ(DropFileLayout(c.path).Name, c.layout) << c.path;
}

// The name decides however the file is named: here by the door's third
// argument, with no setting in the environment.
TEST_F(DropFormatsTest, ADropFileNamedOnTheCommandLineIsReadInItsLayout) {
  std::filesystem::create_directories("node1");
  ScratchDir::Write("node1/DOOR32.SYS", Joined(Door32Lines()));
  SetCommandArguments({"0", "1", "node1/door32.sys"});
  ScopedSetting noPath("ASHTREK_DROPFILE", nullptr);
  Session = SessionState{};
  ASSERT_FALSE(machine.Run([] { ReadDropFile(); }).has_value());
  EXPECT_EQ(Session.UserName.str(), "jdoe");
  EXPECT_EQ(Session.HandedLine, "telnet:fd:5");
}

TEST_F(DropFormatsTest, ADoor32SysAsBoardsWriteIt) {
  ASSERT_TRUE(Read("door32.sys", Joined(Door32Lines())));
  EXPECT_EQ(Session.UserName.str(), "jdoe");
  EXPECT_EQ(Session.BbsName.str(), "Mystic BBS v1.12 A48");
  EXPECT_FALSE(Session.LocalMode);
  EXPECT_EQ(Session.ComPort, 3) << "the port stays as the command line gave it";
  EXPECT_EQ(Session.BaudRate, 38400);
  EXPECT_EQ(Session.MinutesLeft, 58);
  EXPECT_EQ(Session.HandedLine, "telnet:fd:5");
  EXPECT_TRUE(machine.Delays.empty());
}

TEST_F(DropFormatsTest, Door32SysCommTypeAndHandle) {
  struct Case {
    const char* comm;
    const char* handle;
    bool local;
    const char* line;  // the line handed over; nullptr: none
  } cases[] = {{"0", "-1", true, nullptr},
               {"0", "7", true, nullptr},
               {"1", "4", false, "fd:4"},
               {"2", "0", false, "telnet:fd:0"},
               // A telnet caller without a usable handle is on no line the door
               // can have: never the serial port of that number.
               {"2", "-1", false, "telnet:fd:"},
               {"2", "", false, "telnet:fd:"},
               {"2", "5 ", false, "telnet:fd:"},
               {"2", "socket", false, "telnet:fd:"},
               // A serial line without a handle is the serial port.
               {"1", "-1", false, nullptr},
               // Nor is a comm type the door does not know any line.
               {"3", "5", false, ""},
               {"-1", "5", false, ""},
               {"", "5", false, ""},
               {"telnet", "5", false, ""},
               {" 2", "  12", false, "telnet:fd:12"},
               {"2", "99999999999", false, "telnet:fd:"}};
  for (const Case& c : cases) {
    std::vector<std::string> lines = Door32Lines();
    lines[0] = c.comm;
    lines[1] = c.handle;
    ASSERT_TRUE(Read("DOOR32.SYS", Joined(lines)));
    EXPECT_EQ(Session.LocalMode, c.local) << c.comm << " " << c.handle;
    EXPECT_EQ(Session.HandedLine, c.line ? std::optional<std::string>(c.line) : std::nullopt)
        << c.comm << " " << c.handle;
    EXPECT_EQ(Session.UserName.str(), "jdoe");
  }
}

// Boards also give comm type 0 to a caller on the door's standard streams:
// a line the sysop names for the port (its setting, or a line option) makes
// that a door session; only without one is it local.
TEST_F(DropFormatsTest, Door32SysCommTypeZeroIsLocalOnlyWithoutANamedLine) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* port3;  // ASHTREK_COM3, the port Read gives; nullptr: unset
    const char* port1;  // ASHTREK_COM1
    bool local;
  } cases[] = {
      {"no setting", {"0"}, nullptr, nullptr, true},
      {"the port's setting", {"0"}, "stdio", nullptr, false},
      {"an empty setting", {"0"}, "", nullptr, false},
      {"another port's setting", {"0"}, nullptr, "stdio", true},
      {"a socket option", {"-S", "5"}, nullptr, nullptr, false},
      {"a line option", {"--line", "stdio"}, nullptr, nullptr, false},
  };
  std::vector<std::string> lines = Door32Lines();
  lines[0] = "0";
  lines[1] = "-1";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedSetting port3("ASHTREK_COM3", c.port3), port1("ASHTREK_COM1", c.port1);
    SetCommandArguments(c.args);
    ASSERT_TRUE(Read("DOOR32.SYS", Joined(lines)));
    EXPECT_EQ(Session.LocalMode, c.local);
    EXPECT_FALSE(Session.HandedLine);
    EXPECT_EQ(Session.UserName.str(), "jdoe");
  }
}

TEST_F(DropFormatsTest, Door32SysNamesSpeedAndMinutes) {
  struct Case {
    std::vector<std::string> lines;  // replaced from line 1 on, up to the end
    std::string argument, user, bbs;
    std::int32_t baud;
    std::int16_t minutes;
  } cases[] = {
      // The handle, else the real name.
      {{"2", "5", "38400", "B", "1", "Jane Doe", "", "255", "58"}, "0", "Jane Doe", "B", 38400, 58},
      {{"2", "5", "38400", "B", "1", "Jane Doe", "   ", "255", "58"}, "0", "Jane Doe", "B", 38400, 58},
      {{"2", "5", "38400", "B", "1", "", "", "255", "58"}, "0", "", "B", 38400, 58},
      {{"2", "5", "38400", "B", "1", std::string(300, 'R'), std::string(300, 'H'), "255", "58"},
       "0",
       std::string(255, 'H'),
       "B",
       38400,
       58},
      // The speed line's first word, unless the board passes its own.
      {{"2", "5", "", "B", "1", "R", "H", "255", "58"}, "0", "H", "B", 19200, 58},
      {{"2", "5", "115200 BPS", "B", "1", "R", "H", "255", "58"}, "0", "H", "B", 115200, 58},
      {{"2", "5", "115200", "B", "1", "R", "H", "255", "58"}, "2400", "H", "B", 2400, 58},
      // The minutes: a number as a whole, else 30.
      {{"2", "5", "1", "B", "1", "R", "H", "255", "  45"}, "0", "H", "B", 1, 45},
      {{"2", "5", "1", "B", "1", "R", "H", "255", "45 "}, "0", "H", "B", 1, 30},
      {{"2", "5", "1", "B", "1", "R", "H", "255", "-5"}, "0", "H", "B", 1, -5},
      {{"2", "5", "1", "B", "1", "R", "H", "255", ""}, "0", "H", "B", 1, 30},
      {{"2", "5", "1", "B", "1", "R", "H", "255", "70000"}, "0", "H", "B", 1, 4464},
      // Short files: what is missing reads as empty.
      {{"2", "5", "38400"}, "0", "", "", 38400, 30},
      {{}, "0", "", "", 19200, 30},
  };
  for (const Case& c : cases) {
    SetCommandArguments({c.argument, "1"});
    ASSERT_TRUE(Read("DOOR32.SYS", Joined(c.lines)));
    EXPECT_EQ(Session.UserName.str(), c.user) << c.lines.size();
    EXPECT_EQ(Session.BbsName.str(), c.bbs);
    EXPECT_EQ(Session.BaudRate, c.baud) << c.argument;
    EXPECT_EQ(Session.MinutesLeft, c.minutes);
  }
}

TEST_F(DropFormatsTest, Door32SysEndsAtCtrlZ) {
  std::string bytes = Joined(Door32Lines());
  bytes.insert(bytes.find("jdoe") + 2, "\x1a");
  ASSERT_TRUE(Read("DOOR32.SYS", bytes));
  EXPECT_EQ(Session.UserName.str(), "jd");
  EXPECT_EQ(Session.MinutesLeft, 30);
  EXPECT_EQ(Session.HandedLine, "telnet:fd:5");
}

// Boards end drop-file lines with CR LF, with a CR alone, or (Linux boards
// writing for a native door) with a LF alone; each layout reads the same
// with any of them, also all mixed in one file.
TEST_F(DropFormatsTest, EveryLayoutReadsAlikeWithEachLineEnd) {
  struct Layout {
    const char* name;
    std::vector<std::string> lines;
    std::string user, bbs;
    std::int32_t baud;
    std::int16_t minutes, port;
    std::optional<std::string> line;
  } layouts[] = {
      {"DORINFO1.DEF", test::DropFile{}.Lines(), "JOHN SMITH", "The Ash Heap", 2400, 45, 1, std::nullopt},
      {"DOOR32.SYS", Door32Lines(), "jdoe", "Mystic BBS v1.12 A48", 38400, 58, 3, "telnet:fd:5"},
      {"DOOR.SYS", DoorSysLines(), "jdoe", "the board", 115200, 58, 1, std::nullopt},
  };
  const char* const kEnds[] = {"\r\n", "\r", "\n", "mixed"};
  for (const Layout& l : layouts) {
    for (const std::string end : kEnds) {
      SCOPED_TRACE(std::string(l.name) + " " + ::testing::PrintToString(end));
      std::string bytes;
      for (std::size_t i = 0; i < l.lines.size(); ++i) {
        const char* const kMixed[] = {"\r\n", "\n", "\r"};
        bytes += l.lines[i] + (end == "mixed" ? kMixed[i % 3] : end);
      }
      ASSERT_TRUE(Read(l.name, bytes));
      EXPECT_EQ(Session.UserName.str(), l.user);
      EXPECT_EQ(Session.BbsName.str(), l.bbs);
      EXPECT_EQ(Session.BaudRate, l.baud);
      EXPECT_EQ(Session.MinutesLeft, l.minutes);
      EXPECT_EQ(Session.ComPort, l.port);
      EXPECT_FALSE(Session.LocalMode);
      EXPECT_EQ(Session.HandedLine, l.line);
    }
  }
}

// The sysop's name for the board, when set and not empty, is the board's
// name whatever the drop file says: boards write their software's name and
// version on DOOR32.SYS line 4, and DOOR.SYS names none.
TEST_F(DropFormatsTest, TheBoardNameFromTheEnvironmentWins) {
  struct Case {
    const char* file;
    std::string bytes;
    std::optional<std::string> setting;
    std::string bbs;
  } cases[] = {
      {"DOOR32.SYS", Joined(Door32Lines()), "The Keep", "The Keep"},
      {"DOOR32.SYS", Joined(Door32Lines()), "", "Mystic BBS v1.12 A48"},
      {"DOOR32.SYS", Joined(Door32Lines()), std::nullopt, "Mystic BBS v1.12 A48"},
      {"DOOR.SYS", Joined(DoorSysLines()), "The Keep", "The Keep"},
      {"DORINFO1.DEF", test::DropFile{}.Bytes(), "The Keep", "The Keep"},
      {"DORINFO1.DEF", test::DropFile{}.Bytes(), std::string(300, 'K'), std::string(255, 'K')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.setting.value_or("unset"));
    ScopedSetting board("ASHTREK_BOARD_NAME", c.setting ? c.setting->c_str() : nullptr);
    ASSERT_TRUE(Read(c.file, c.bytes));
    EXPECT_EQ(Session.BbsName.str(), c.bbs);
  }
}

TEST_F(DropFormatsTest, ADoorSysOf52LinesAndOneOf31) {
  ASSERT_TRUE(Read("DOOR.SYS", Joined(DoorSysLines())));
  EXPECT_EQ(Session.UserName.str(), "jdoe");
  EXPECT_EQ(Session.BbsName.str(), "the board");
  EXPECT_EQ(Session.ComPort, 1);
  EXPECT_FALSE(Session.LocalMode);
  EXPECT_EQ(Session.BaudRate, 115200);
  EXPECT_EQ(Session.MinutesLeft, 58);
  EXPECT_FALSE(Session.HandedLine);

  // The older form has no alias: the full name.
  ASSERT_TRUE(Read("door.sys", Joined(DoorSysLines(31))));
  EXPECT_EQ(Session.UserName.str(), "Jane Doe");
  EXPECT_EQ(Session.MinutesLeft, 58);
  EXPECT_EQ(Session.BaudRate, 115200);
}

TEST_F(DropFormatsTest, DoorSysPortNamesSpeedAndMinutes) {
  struct Case {
    std::size_t line;  // 1-based line replaced
    std::string value;
    std::int16_t comPort;
    bool local;
    std::string user;
    std::int32_t baud;
    std::int16_t minutes;
  } cases[] = {
      {1, "COM0:", 3, true, "jdoe", 115200, 58},      {1, "COM2:", 2, false, "jdoe", 115200, 58},
      {1, "COM1", 3, false, "jdoe", 115200, 58},      {1, "com1:", 3, false, "jdoe", 115200, 58},
      {1, "COM3:", 3, false, "jdoe", 115200, 58},     {5, "", 1, false, "jdoe", 19200, 58},
      {5, "38400 BAUD", 1, false, "jdoe", 38400, 58}, {2, "", 1, false, "jdoe", 115200, 58},
      {19, "", 1, false, "jdoe", 115200, 30},         {19, "-1", 1, false, "jdoe", 115200, -1},
      {19, " 90", 1, false, "jdoe", 115200, 90},      {36, "", 1, false, "Jane Doe", 115200, 58},
      {36, " ", 1, false, "Jane Doe", 115200, 58},    {10, "", 1, false, "jdoe", 115200, 58},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = DoorSysLines();
    lines[c.line - 1] = c.value;
    ASSERT_TRUE(Read("DOOR.SYS", Joined(lines)));
    const std::string what = std::to_string(c.line) + ": \"" + c.value + '"';
    EXPECT_EQ(Session.ComPort, c.comPort) << what;
    EXPECT_EQ(Session.LocalMode, c.local) << what;
    EXPECT_EQ(Session.UserName.str(), c.user) << what;
    EXPECT_EQ(Session.BaudRate, c.baud) << what;
    EXPECT_EQ(Session.MinutesLeft, c.minutes) << what;
  }
}

TEST_F(DropFormatsTest, ShortDoorSysFilesAndEndMarks) {
  struct Case {
    std::string bytes, user;
    std::int16_t minutes;
  } cases[] = {
      {Joined(DoorSysLines(10)), "Jane Doe", 30},
      {Joined(DoorSysLines(5)), "", 30},
      {"", "", 30},
      // Ctrl-Z before the alias: the full name and the minutes still count.
      {Joined(DoorSysLines(30)) + "\x1a" + Joined(DoorSysLines()), "Jane Doe", 58},
      {std::string(100000, 'x'), "", 30},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Read("DOOR.SYS", c.bytes));
    EXPECT_EQ(Session.UserName.str(), c.user);
    EXPECT_EQ(Session.MinutesLeft, c.minutes);
    EXPECT_EQ(Session.BbsName.str(), "the board");
  }
}

TEST_F(DropFormatsTest, AMissingFileIsReportedUnderItsOwnName) {
  struct Case {
    const char* name;
    const char* line;
  } cases[] = {{"door32.sys", "DOOR32.SYS FILE NOT FOUND!"}, {"DOOR.SYS", "DOOR.SYS FILE NOT FOUND!"}};
  for (const Case& c : cases) {
    ScriptedPlatform fresh;
    ScopedSetting path("ASHTREK_DROPFILE", c.name);
    EXPECT_EQ(fresh.Run([] { ReadDropFile(); }), 2);
    EXPECT_EQ(fresh.RowText(1).substr(0, std::string(c.line).size() + 1), std::string(c.line) + " ");
    EXPECT_EQ(fresh.Delays, std::vector<std::uint32_t>{2000});
  }
}

}  // namespace
}  // namespace ashtrek
