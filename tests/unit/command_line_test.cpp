// The command lines boards start the door with, the door's own and the door
// kits' options, each with the session it gives: the drop file read (by the
// board name it holds), the caller's line, a local session or not, the
// speed and the port.
#include "session/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/door_start.h"
#include "base/session_state.h"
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

// A DORINFO1.DEF layout naming the board `bbs` and the port.
void WriteDorInfo(const std::string& path, const std::string& bbs, const std::string& port = "COM1") {
  // The board name is what the tests identify a file by: each file gets its own, and the one found
  // in the session afterwards shows which file was read.
  DropFile d;
  d.Bbs = bbs;
  d.Port = port;
  // This speed shows up as 2400 wherever neither an argument nor an option gives one, and also
  // where one gives 0.
  d.Speed = "2400 BAUD,N,8,1";
  test::WriteDropFile(path, d);
}

// A DOOR32.SYS with this comm type and handle, naming the board `bbs`.
void WriteDoor32(const std::string& path, const std::string& comm, const std::string& handle,
                 const std::string& bbs) {
  // The nested drop/zero directory has to exist before its file is written. The path needs a
  // directory part, which both callers give.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::string bytes;
  // The format has no keys, so the order counts: comm type, handle, speed, board name, and then
  // the caller's details. The literals are wrapped in std::string because a braced list in a
  // range-for must deduce a single element type.
  for (const std::string& line :
       {comm, handle, std::string("38400"), bbs, std::string("1"), std::string("Jane Doe"),
        std::string("jdoe"), std::string("255"), std::string("58"), std::string("1"), std::string("1")})
    bytes += line + "\r\n";
  ScratchDir::Write(path, bytes);
}

// One start of the door: the arguments and the two settings going in, then the five values the
// session must hold. The tables fill it by position, so a new field has to be added at the same
// place in every row.
struct Case {
  const char* Name;
  std::vector<std::string> Args;
  const char* DropFileSetting;  // ASHTREK_DROPFILE; nullptr: unset
  const char* Com1;             // ASHTREK_COM1; nullptr: unset
  // Local sessions asked for with /L or -L expect "Some BBS" here, a name none of the fixture's
  // files holds, which shows that they read no drop file.
  std::string Read;             // the board name of the drop file read ("" none)
  // Empty when nothing names a line. Otherwise it is the text of the line: handle 5 in DOOR32.SYS
  // gives "telnet:fd:5", while -S 7 gives "fd:7".
  std::optional<std::string> Line;
  bool Local;
  // 2400 comes from the DORINFO files, 38400 from DOOR32.SYS, and 19200 from a local session or a
  // speed that is no number, such as "-bfast".
  std::int32_t Baud;
  std::int16_t Port;
};

// Lays out the same set of drop files for both tables and runs one row at a time through Check.
class CommandLine : public ::testing::Test {
 protected:
  // The members are built before this body runs, so the scratch directory already exists and the
  // settings are already cleared. The paths are relative, and the absolute path into the scratch
  // directory reaches the same files.
  CommandLine() {
    // The file in the working directory is the fallback: "here" is expected whenever no argument,
    // option or setting names another one.
    WriteDorInfo("DORINFO1.DEF", "here");
    WriteDorInfo("env/DORINFO1.DEF", "env");
    WriteDorInfo("drop/DORINFO2.DEF", "node2");
    // The only file with port 2, so it shows that the port comes from the drop file and that a
    // line option applies to that port.
    WriteDorInfo("drop/COM2.DEF", "com2", "COM2");
    // COM0 marks a local session on port 1, and it stays local even when -S names a line.
    WriteDorInfo("drop/COM0.DEF", "com0", "COM0");
    WriteDoor32("drop/DOOR32.SYS", "2", "5", "door32");
    // Comm type 0 is local only while nothing else names a line: with -S 5 or a setting for the
    // port, the session is no longer local. COM0 differs in this.
    WriteDoor32("drop/zero/door32.sys", "0", "-1", "zero32");
  }
  // The arguments outlive a test because they are kept outside the fixture, so they are emptied
  // here for whatever test runs next.
  ~CommandLine() override { SetCommandArguments({}); }

  void Check(const Case& c) {
    SCOPED_TRACE(c.Name);
    // Both variables are set for each row, nullptr included, so a row never depends on the one
    // before it.
    ScopedSetting dropFile("ASHTREK_DROPFILE", c.DropFileSetting), com1("ASHTREK_COM1", c.Com1);
    ScriptedPlatform machine;
    SetCommandArguments(c.Args);
    // Run gives an exit code only if the door ended inside the call. In that case the top screen
    // row, where the exit messages appear, is printed. The assertion leaves only Check, so the
    // remaining rows still run.
    ASSERT_FALSE(machine.Run([] { ReadCommandLine(); }).has_value()) << machine.RowText(1);
    EXPECT_EQ(Session.BbsName.str(), c.Read);
    // The line is looked up by port number, so this has to use the port the session has just been
    // given: for COM2.DEF that is 2, not 1.
    EXPECT_EQ(CallerLine(static_cast<std::uint8_t>(Session.ComPort)), c.Line);
    EXPECT_EQ(Session.LocalMode, c.Local);
    EXPECT_EQ(Session.BaudRate, c.Baud);
    EXPECT_EQ(Session.ComPort, c.Port);
  }

  ScratchDir dir;
  // Cleared for the whole test so that the environment of whoever runs it cannot change a result.
  // The COM2.DEF row, for one, expects no line on port 2.
  ScopedSetting com2{"ASHTREK_COM2", nullptr}, board{"ASHTREK_BOARD_NAME", nullptr};
};

// The door's own command line: a speed, a port, and a third argument that
// is the drop file only when it is named as one.
TEST_F(CommandLine, TheDoorsOwnGivesItsSession) {
  const std::optional<std::string> none;
  // "/L" counts in upper case only and drops everything after it, whereas "/l" is read as a speed
  // that is no number, giving 19200. In third place "5" and "drop/COM2.DEF" are passed over, but a
  // DORINFO or DOOR32.SYS name is read even over the environment's file.
  const Case cases[] = {
      {"no argument", {}, nullptr, nullptr, "", none, false, 0, 0},
      {"/L", {"/L"}, nullptr, nullptr, "Some BBS", none, true, 19200, 1},
      {"/L and more", {"/L", "-D", "drop/DOOR32.SYS"}, nullptr, nullptr, "Some BBS", none, true, 19200, 1},
      {"/l is a speed", {"/l"}, nullptr, nullptr, "here", none, false, 19200, 1},
      {"speed 0", {"0"}, nullptr, nullptr, "here", none, false, 2400, 1},
      {"the drop file's port wins", {"38400", "2"}, nullptr, nullptr, "here", none, false, 38400, 1},
      {"-1 is a speed", {"-1", "1"}, nullptr, nullptr, "here", none, false, -1, 1},
      {"a node number third", {"0", "1", "5"}, nullptr, nullptr, "here", none, false, 2400, 1},
      {"a node number third, the environment's file",
       {"0", "1", "5"},
       "env/DORINFO1.DEF",
       nullptr,
       "env",
       none,
       false,
       2400,
       1},
      {"another name third", {"0", "1", "drop/COM2.DEF"}, nullptr, nullptr, "here", none, false, 2400, 1},
      {"DORINFO2.DEF third, any case, more after",
       {"0", "1", "drop/dorinfo2.def", "9"},
       "env/DORINFO1.DEF",
       nullptr,
       "node2",
       none,
       false,
       2400,
       1},
      {"DOOR32.SYS third",
       {"0", "1", "drop/DOOR32.SYS"},
       nullptr,
       nullptr,
       "door32",
       "telnet:fd:5",
       false,
       38400,
       1},
      {"the port's setting over the DOOR32.SYS socket",
       {"0", "1", "drop/DOOR32.SYS"},
       nullptr,
       "fd:9",
       "door32",
       "fd:9",
       false,
       38400,
       1},
      {"comm type 0", {"0", "1", "drop/zero/door32.sys"}, nullptr, nullptr, "zero32", none, true, 38400, 1},
      {"comm type 0 with the port on the standard streams",
       {"0", "1", "drop/zero/door32.sys"},
       nullptr,
       "stdio",
       "zero32",
       "stdio",
       false,
       38400,
       1},
  };
  for (const Case& c : cases) Check(c);
}

// The door kits' options: any case, "-", "--" or "/", values attached or
// in the next argument; an option over the environment over the drop file.
TEST_F(CommandLine, TheKitsOptionsGiveTheirSession) {
  const std::optional<std::string> none;
  // An absolute path begins with "/" itself, so "/D" plus this path checks that the second slash
  // is taken as part of the value and not as a new option.
  const std::string absolute = (dir.Path() / "drop/DORINFO2.DEF").string();
  // "-SOCKET7" must give 7, so the long name has to be tried before -S, which would leave "OCKET7"
  // as the value. "--line=" has an empty value and does not take the next word instead. An -L
  // anywhere overrides the rest, as in "-D drop/DOOR32.SYS -l".
  const Case cases[] = {
      {"-D", {"-D", "drop/DOOR32.SYS"}, nullptr, nullptr, "door32", "telnet:fd:5", false, 38400, 1},
      {"/D attached, from the root", {"/D" + absolute}, nullptr, nullptr, "node2", none, false, 2400, 1},
      {"-d attached", {"-ddrop/DORINFO2.DEF"}, nullptr, nullptr, "node2", none, false, 2400, 1},
      {"-D over the environment",
       {"-D", "drop/DORINFO2.DEF"},
       "env/DORINFO1.DEF",
       nullptr,
       "node2",
       none,
       false,
       2400,
       1},
      {"the environment's file", {"-N", "1"}, "env/DORINFO1.DEF", nullptr, "env", none, false, 2400, 1},
      {"-D with any name", {"-D", "drop/COM2.DEF"}, nullptr, nullptr, "com2", none, false, 2400, 2},
      {"-S over the DOOR32.SYS socket",
       {"-S", "7", "-D", "drop/DOOR32.SYS"},
       nullptr,
       nullptr,
       "door32",
       "fd:7",
       false,
       38400,
       1},
      {"-SOCKET attached, /N", {"-SOCKET7", "/N", "3"}, nullptr, nullptr, "here", "fd:7", false, 2400, 1},
      {"-h attached", {"-h7"}, nullptr, nullptr, "here", "fd:7", false, 2400, 1},
      {"-S over the port's setting", {"-S", "5"}, nullptr, "stdio", "here", "fd:5", false, 2400, 1},
      {"--line",
       {"--line", "tcp:127.0.0.1:2323", "-D", "drop/DORINFO2.DEF"},
       nullptr,
       nullptr,
       "node2",
       "tcp:127.0.0.1:2323",
       false,
       2400,
       1},
      {"--LINE=", {"--LINE=stdio"}, nullptr, nullptr, "here", "stdio", false, 2400, 1},
      {"/line", {"/line", "telnet:fd:4"}, nullptr, nullptr, "here", "telnet:fd:4", false, 2400, 1},
      {"-C over the port's setting",
       {"-C", "/dev/ttyUSB0"},
       nullptr,
       "stdio",
       "here",
       "/dev/ttyUSB0",
       false,
       2400,
       1},
      {"the last line option wins",
       {"-S", "5", "--line", "stdio"},
       nullptr,
       nullptr,
       "here",
       "stdio",
       false,
       2400,
       1},
      {"the port's setting over the DOOR32.SYS socket",
       {"-D", "drop/DOOR32.SYS"},
       nullptr,
       "fd:9",
       "door32",
       "fd:9",
       false,
       38400,
       1},
      {"the line option on the drop file's port",
       {"--line", "stdio", "-D", "drop/COM2.DEF"},
       nullptr,
       nullptr,
       "com2",
       "stdio",
       false,
       2400,
       2},
      {"COM0 is still local",
       {"-S", "5", "-D", "drop/COM0.DEF"},
       nullptr,
       nullptr,
       "com0",
       "fd:5",
       true,
       2400,
       1},
      {"comm type 0 with -S",
       {"-S", "5", "-D", "drop/zero/door32.sys"},
       nullptr,
       nullptr,
       "zero32",
       "fd:5",
       false,
       38400,
       1},
      {"-B",
       {"-B", "9600", "-D", "drop/DOOR32.SYS"},
       nullptr,
       nullptr,
       "door32",
       "telnet:fd:5",
       false,
       9600,
       1},
      {"-b attached, no number", {"-bfast"}, nullptr, nullptr, "here", none, false, 19200, 1},
      {"-B 0 is the drop file's", {"-B0"}, nullptr, nullptr, "here", none, false, 2400, 1},
      {"-L", {"-L"}, nullptr, nullptr, "Some BBS", none, true, 19200, 1},
      {"-l after others",
       {"-D", "drop/DOOR32.SYS", "-l"},
       nullptr,
       nullptr,
       "Some BBS",
       none,
       true,
       19200,
       1},
      {"-Lx is unknown", {"-Lx"}, nullptr, nullptr, "here", none, false, 2400, 1},
      {"unknown options and stray words",
       {"-X", "foo", "/Q", "-D", "drop/DORINFO2.DEF", "bar"},
       nullptr,
       nullptr,
       "node2",
       none,
       false,
       2400,
       1},
      {"a value missing", {"-N", "1", "-D"}, nullptr, nullptr, "here", none, false, 2400, 1},
      {"--line= names nothing", {"--line=", "stdio"}, nullptr, nullptr, "here", none, false, 2400, 1},
      // After "--" only a whole long name counts: "--help" is no "-H".
      {"--help after another", {"-N", "1", "--help"}, nullptr, nullptr, "here", none, false, 2400, 1},
      {"-h with a value is -H", {"-h", "7"}, nullptr, nullptr, "here", "fd:7", false, 2400, 1},
      {"--s7 is no -S", {"--s7", "--d", "drop/DOOR32.SYS"}, nullptr, nullptr, "here", none, false, 2400, 1},
      {"--socket", {"--socket", "7", "--SOCKET=8"}, nullptr, nullptr, "here", "fd:8", false, 2400, 1},
  };
  for (const Case& c : cases) Check(c);
}

// The usage and the version, asked for as a Linux user asks: only as the
// first argument ("-h" only alone), and then no session at all.
TEST(CommandLineStart, HelpAndVersionOnlyFirst) {
  using Kind = DoorStart::Kind;
  // Case matters here, unlike for the options: "-H" and "--HELP" start the door. "-h 5" does too,
  // since with a value it is the socket option.
  const std::pair<std::vector<std::string>, Kind> cases[] = {
      {{"--help"}, Kind::Help},
      {{"--help", "0", "1"}, Kind::Help},
      {{"-h"}, Kind::Help},
      {{"--version"}, Kind::Version},
      {{"--version", "-D", "x"}, Kind::Version},
      {{"-h", "5"}, Kind::Door},
      {{"-H"}, Kind::Door},
      {{"0", "--help"}, Kind::Door},
      {{"-D", "x", "--version"}, Kind::Door},
      {{"--HELP"}, Kind::Door},
  };
  for (const auto& [args, kind] : cases) {
    // front() needs at least one argument, so a row with an empty list must not be added. The
    // second argument joins the trace to tell apart rows such as "--help" and "--help 0".
    SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : ""));
    EXPECT_EQ(ReadDoorStart(args).What, kind);
  }
}

}  // namespace
}  // namespace ashtrek
