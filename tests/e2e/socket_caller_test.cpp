// The real door with its caller on a socket: a descriptor the board left
// open, a port the board opened for the door to connect back to, and
// telnet on either (the socket of a DOOR32.SYS, or a telnet: setting). The
// board's screen is nothing at all; the caller reads the door's bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "support/caller_socket.h"
#include "support/case_name.h"
#include "support/door_process.h"
#include "support/drop_file_builder.h"
#include "support/e2e_helpers.h"
#include "support/loopback_listener.h"
#include "support/scratch_dir.h"
#include "support/telnet_peer.h"

#ifdef ASHTREK_HAVE_VTERM

namespace ashtrek::test {
namespace {

using namespace telnet;
using Leave = CallerSocket::Leave;

constexpr int kMenuMs = 20000;  // start-up, the title caption, the menu
constexpr int kExitMs = 15000;
constexpr int kDoorFd = 5;  // the socket's number in the door

std::string Lines(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
  std::string s;
  for (const auto& line : lines) s += line + end;
  return s;
}

// How the board hands the caller over.
struct HandOff {
  const char* Name;
  bool ConnectBack;  // the door connects to a port, else inherits a socket
  bool Telnet;
  const char* DropFile;   // the drop file's name
  std::string DropBytes;  // as the board writes it
  const char* Board;      // the board's name as the door shows it
  bool Door32Handle;      // the socket comes from the DOOR32.SYS, no setting
  // The door kits' options that name the line and the drop file, "{connect}"
  // standing for the port to connect to; none: the door's own "0 1" with
  // ASHTREK_DROPFILE and ASHTREK_COM1.
  std::vector<std::string> Options = {};
};

void PrintTo(const HandOff& h, std::ostream* os) { *os << h.Name; }

const std::string kDorInfo = [] {
  DropFile drop;
  drop.Bbs = "The Keep";
  return drop.Bytes();
}();
const std::vector<std::string> kDoor32Lines = {
    "2", std::to_string(kDoorFd), "38400", "The Keep", "1", "John Smith", "jsmith", "100", "45", "1", "1"};
const std::string kDoor32 = Lines(kDoor32Lines);
// As a Linux board writes it for a native door: a LF alone ends each line.
const std::string kDoor32LineFeeds = Lines(kDoor32Lines, "\n");
const std::string kDoor32NoHandle = [] {
  std::vector<std::string> lines = kDoor32Lines;
  lines[1] = "-1";
  return Lines(lines);
}();
std::string DoorSys() {
  std::vector<std::string> l(52, "");
  l[0] = "COM1:";
  l[4] = "38400";
  l[9] = "John Smith";
  l[18] = "45";
  l[35] = "jsmith";
  return Lines(l);
}

const HandOff kHandOffs[] = {
    {"InheritedSocket", false, false, "DORINFO1.DEF", kDorInfo, "The Keep", false},
    {"ConnectBack", true, false, "DORINFO1.DEF", kDorInfo, "The Keep", false},
    {"Door32Telnet", false, true, "DOOR32.SYS", kDoor32, "The Keep", true},
    {"TelnetConnectBackDoorSys", true, true, "door.sys", DoorSys(), "the board", false},
    {"Door32TelnetLineFeeds", false, true, "door32.sys", kDoor32LineFeeds, "The Keep", true},
    // A board whose socket carries plain bytes while its DOOR32.SYS says
    // comm type 2: the port's setting, or an option, names the socket plain.
    {"Door32PlainByPortSetting", false, false, "door32.sys", kDoor32LineFeeds, "The Keep", false},
    {"Door32PlainBySocketOption",
     false,
     false,
     "door32.sys",
     kDoor32LineFeeds,
     "The Keep",
     false,
     {"/S" + std::to_string(kDoorFd), "/Ddoor32.sys", "/N", "1"}},
    {"InheritedSocketBySocketOption",
     false,
     false,
     "DORINFO1.DEF",
     kDorInfo,
     "The Keep",
     false,
     {"-S", std::to_string(kDoorFd), "-D", "DORINFO1.DEF"}},
    // A board that listens for the door on a port of its own and writes a
    // DOOR32.SYS of comm type 2 without a handle, the port only in the
    // arguments.
    {"ConnectBackByLineOption",
     true,
     false,
     "DOOR32.SYS",
     kDoor32NoHandle,
     "The Keep",
     false,
     {"--line", "{connect}", "-D", "DOOR32.SYS"}},
};

// The screen file every visit begins with: every byte value a screen file
// can hold (all but 1Ah, its end), between two marks.
std::string EveryByteTitle() {
  std::string s = "<<";
  for (int b = 0; b < 256; ++b)
    if (b != 0x1A) s.push_back(static_cast<char>(b));
  return s + ">>";
}

const std::string kOpening = Command(kWill, kBinary) + Command(kDo, kBinary) + Command(kWill, kSga) +
                             Command(kDo, kSga) + Command(kWill, kEcho);

// The door started for a caller on a socket, and the caller's end.
class SocketVisit {
 public:
  explicit SocketVisit(const HandOff& h) : h_(h) {
    ScratchDir::Write(dir_.Path() / "title.ans", EveryByteTitle());
    ScratchDir::Write(dir_.Path() / h.DropFile, h.DropBytes);
    DoorProcessOptions o;
    o.Args = {"0", "1"};
    o.WorkDir = dir_.Path();
    o.Env = {{"ASHTREK_DROPFILE", h.DropFile}};
    const std::string connect = board_.Setting(h.Telnet ? "telnet:tcp:" : "tcp:");
    if (!h.Options.empty()) {
      o.Args = h.Options;
      for (std::string& arg : o.Args)
        if (arg == "{connect}") arg = connect;
      o.Env.clear();
    }
    int callerFd = -1;
    if (h.ConnectBack) {
      if (h.Options.empty()) o.Env.emplace_back("ASHTREK_COM1", connect);
    } else {
      int sv[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return;
      // The door's end becomes its descriptor 5, open across the exec.
      o.InChild = [doorEnd = sv[0]] { dup2(fcntl(doorEnd, F_DUPFD_CLOEXEC, 10), kDoorFd); };
      if (!h.Door32Handle && h.Options.empty())
        o.Env.emplace_back("ASHTREK_COM1", "fd:" + std::to_string(kDoorFd));
      callerFd = sv[1];
      doorEnd_ = sv[0];
    }
    door_ = std::make_unique<DoorProcess>(ASHTREK_BINARY, o);
    if (doorEnd_ >= 0) close(doorEnd_);
    if (h.ConnectBack) callerFd = board_.Accept(kMenuMs);
    if (callerFd >= 0) caller_ = std::make_unique<CallerSocket>(callerFd, h.Telnet);
  }

  bool Ready() const { return door_ && door_->Started() && caller_; }
  CallerSocket& Caller() { return *caller_; }
  DoorProcess& Door() { return *door_; }

  bool Sees(const std::string& text, int timeoutMs = kMenuMs, std::size_t from = 0) {
    return caller_->WaitFor([&] { return caller_->Data().find(text, from) != std::string::npos; }, timeoutMs);
  }
  bool AtMenu() { return Sees("Choice:"); }
  std::optional<ExitStatus> WaitExit(int timeoutMs = kExitMs) {
    std::optional<ExitStatus> status;
    caller_->WaitFor([&] { return (status = door_->WaitExit(0)).has_value(); }, timeoutMs);
    caller_->Pump(0);
    return status;
  }
  std::string Enter() const { return h_.Telnet ? std::string("\r\0", 2) : "\r"; }

 private:
  const HandOff& h_;
  ArtDir dir_;
  Listener board_;
  int doorEnd_ = -1;
  std::unique_ptr<DoorProcess> door_;
  std::unique_ptr<CallerSocket> caller_;
};

// The door has some serial port open (/dev/ttyS<n>).
bool HoldsASerialPort(pid_t pid) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
    if (target.rfind("/dev/ttyS", 0) == 0) return true;
  }
  return false;
}

class SocketCaller : public ::testing::TestWithParam<HandOff> {};

// A whole visit: the screen file's every byte arrives as it is, the menu
// takes the caller's key, the farewell names the board, Enter leads out.
// On telnet the door negotiates first, and the caller's own negotiation at
// the menu is answered and otherwise ignored.
TEST_P(SocketCaller, PlaysAsOnATerminalLine) {
  const HandOff& h = GetParam();
  SocketVisit visit(h);
  ASSERT_TRUE(visit.Ready());
  CallerSocket& caller = visit.Caller();
  ASSERT_TRUE(visit.AtMenu()) << caller.Data();
  EXPECT_FALSE(HoldsASerialPort(visit.Door().Pid()));
  const std::string& data = caller.Data();
  EXPECT_NE(data.find("\xF9\xF9\xF9 The Ashtrek \xF9\xF9\xF9"), std::string::npos);
  EXPECT_NE(data.find(EveryByteTitle()), std::string::npos) << "the screen file arrived changed";
  if (h.Telnet) {
    EXPECT_EQ(caller.Received().substr(0, kOpening.size()), kOpening);
    EXPECT_NE(caller.Received().find(Escaped(EveryByteTitle())), std::string::npos);
    caller.Send(Command(kDo, kBinary) + Command(kWill, kBinary) + Command(kDo, kSga) + Command(kWill, kSga) +
                Command(kDo, kEcho) + Command(kDo, kTtype) + Command(kWill, kNaws) + Command(kSb) +
                std::string{kNaws, 0, 80, 0, 25} + Command(kSe) + Command(kAyt) + Command(kWill, kEcho));
    const auto answered = [&] {
      const auto& c = caller.Telnet().Commands();
      return std::count(c.begin(), c.end(), Command(kWont, kTtype)) == 1 &&
             std::count(c.begin(), c.end(), Command(kDont, kNaws)) == 1 &&
             std::count(c.begin(), c.end(), Command(kDont, kEcho)) == 1;
    };
    ASSERT_TRUE(caller.WaitFor(answered, 5000)) << caller.Telnet().Commands().size();
    caller.Pump(200);
    EXPECT_EQ(caller.Telnet().Commands().size(), 8u) << "the opening and three answers, nothing more";
  } else {
    EXPECT_NE(caller.Received().find(EveryByteTitle()), std::string::npos);
  }
  const std::size_t atMenu = data.size();
  caller.Send("4");
  const std::string farewell = std::string("return to ") + h.Board + " by pressing <ENTER>...";
  ASSERT_TRUE(visit.Sees(farewell, kMenuMs, atMenu)) << data.substr(atMenu);
  EXPECT_EQ(data.find("\xff", atMenu), std::string::npos) << "negotiation reached the door";
  caller.Send(visit.Enter());
  ExpectExitCode(visit.WaitExit(), 0);
  EXPECT_NE(data.find(std::string("Returning to ") + h.Board), std::string::npos);
  EXPECT_EQ(data.back(), '\x0c') << "the closing form feed comes last";
}

INSTANTIATE_TEST_SUITE_P(SocketCaller, SocketCaller, ::testing::ValuesIn(kHandOffs), CaseName{});

// A caller's telnet program that sends broken sub-negotiations, at the menu
// and at the farewell's Enter prompt, each in the same write as the key
// after it. The broken ones hold menu keys, so that any byte of them taken
// for a key would lead elsewhere: the door takes none of them, answers the
// negotiation among them, takes the key after each and plays on to its end.
struct BrokenTelnet {
  const char* Name;
  std::string Bytes;
  int WillNaws;  // how many WILL NAWS it holds, each answered DONT NAWS
};

void PrintTo(const BrokenTelnet& b, std::ostream* os) { *os << b.Name; }

const std::string kSbOpen = Command(kSb), kSbEnd = Command(kSe);
const BrokenTelnet kBrokenTelnet[] = {
    {"NoOption", kSbOpen + kSbEnd, 0},
    {"CutShortByACommand", kSbOpen + std::string{kTtype, 0} + "123" + Command(kNop), 0},
    {"CutShortByANegotiation", kSbOpen + std::string{kTtype, 0} + "123" + Command(kWill, kNaws), 1},
    {"CutShortByAnother",
     kSbOpen + std::string{kNaws} + "1" + kSbOpen + std::string{kTtype, 0} + "23" + kSbEnd, 0},
    {"ContentsLibtelnetFindsFaultWith",
     kSbOpen + std::string{kTtype} + kSbEnd + kSbOpen + std::string{kTtype, 5} + "1" + kSbEnd + kSbOpen +
         std::string{39, 0, 5} + "2" + kSbEnd + kSbOpen + std::string{93} + "3" + kSbEnd,
     0},
    {"LongerThanLibtelnetKeeps", kSbOpen + std::string{kTtype, 0} + std::string(20000, '1') + kSbEnd, 0},
};

class SocketCallerBrokenTelnet : public ::testing::TestWithParam<BrokenTelnet> {};

TEST_P(SocketCallerBrokenTelnet, IsDroppedAndTheKeysAfterItCount) {
  const BrokenTelnet& b = GetParam();
  const HandOff& door32 = kHandOffs[2];
  ASSERT_STREQ(door32.Name, "Door32Telnet");
  SocketVisit visit(door32);
  ASSERT_TRUE(visit.Ready());
  CallerSocket& caller = visit.Caller();
  ASSERT_TRUE(visit.AtMenu()) << caller.Data();
  const std::string& data = caller.Data();
  const std::size_t atMenu = data.size();
  caller.Send(b.Bytes + "4");
  ASSERT_TRUE(visit.Sees("return to The Keep by pressing <ENTER>...", kMenuMs, atMenu))
      << data.substr(atMenu);
  caller.Send(b.Bytes + visit.Enter());
  ExpectExitCode(visit.WaitExit(), 0);
  EXPECT_NE(data.find("Returning to The Keep", atMenu), std::string::npos);
  const std::vector<std::string>& commands = caller.Telnet().Commands();
  ASSERT_GE(commands.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(commands.begin() + 5, commands.end()),
            std::vector<std::string>(2 * b.WillNaws, Command(kDont, kNaws)))
      << "the opening, then the answers to the negotiations sent, nothing more";
}

INSTANTIATE_TEST_SUITE_P(SocketCaller, SocketCallerBrokenTelnet, ::testing::ValuesIn(kBrokenTelnet),
                         CaseName{});

// The caller's end goes at the menu (hang-up, half-close) or while the
// story's captions are being sent (a reset, with the door's bytes unread):
// the door ends at once, as on a terminal line.
struct EndCase {
  HandOff How;
  Leave Act;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.How.Name << ' ' << static_cast<int>(c.Act); }

class SocketCallerLeaves : public ::testing::TestWithParam<EndCase> {};

TEST_P(SocketCallerLeaves, EndsTheDoorAtOnce) {
  const EndCase& c = GetParam();
  SocketVisit visit(c.How);
  ASSERT_TRUE(visit.Ready());
  CallerSocket& caller = visit.Caller();
  ASSERT_TRUE(visit.AtMenu()) << caller.Data();
  std::vector<int> codes = {2};
  if (c.Act == Leave::Reset) {
    caller.Send("2");
    // The story's first caption has come: the door is in its pause, the
    // next captions still to send.
    ASSERT_TRUE(visit.Sees("The world as we know it has ended.")) << caller.Data();
    codes = {2, 7};
  }
  caller.LeaveBy(c.Act);
  auto status = visit.Door().WaitExit(5000);
  ASSERT_TRUE(status) << "the door did not notice";
  ASSERT_TRUE(status->Exited) << "signal " << status->Signal;
  EXPECT_NE(std::find(codes.begin(), codes.end(), status->Code), codes.end()) << status->Code;
}

// Naming the line by an option gives the same line as the settings do:
// those hand-offs are left out here.
std::vector<EndCase> EndCases() {
  std::vector<EndCase> cases;
  for (const HandOff& h : kHandOffs)
    if (h.Options.empty())
      for (Leave act : {Leave::HangUp, Leave::HalfClose, Leave::Reset}) cases.push_back({h, act});
  return cases;
}

std::string EndCaseName(const ::testing::TestParamInfo<EndCase>& info) {
  static const char* const kActs[] = {"HangUp", "HalfClose", "Reset"};
  return std::string(info.param.How.Name) + kActs[static_cast<int>(info.param.Act)];
}

INSTANTIATE_TEST_SUITE_P(SocketCaller, SocketCallerLeaves, ::testing::ValuesIn(EndCases()), EndCaseName);

// The connection as inetd hands it over: the door's standard input, output
// and error, named as descriptor 0 carrying telnet. (Without a drop file
// the caller gets nothing: door_mode_test.cpp.)
TEST(SocketCaller, PlaysOnTheStandardStreamsNamedAsDescriptorZero) {
  ArtDir dir;
  ScratchDir::Write(dir.Path() / "DORINFO1.DEF", kDorInfo);
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  DoorProcessOptions o;
  o.Args = {"--line", "telnet:fd:0"};
  o.WorkDir = dir.Path();
  o.Stdin = o.Stdout = o.Stderr = sv[0];
  DoorProcess door(ASHTREK_BINARY, o);
  close(sv[0]);
  ASSERT_TRUE(door.Started());
  CallerSocket caller(sv[1], true);
  const auto sees = [&](const std::string& text) {
    return caller.WaitFor([&] { return caller.Data().find(text) != std::string::npos; }, kMenuMs);
  };
  ASSERT_TRUE(sees("Choice:")) << caller.Data();
  EXPECT_EQ(caller.Received().substr(0, kOpening.size()), kOpening);
  caller.Send("4");
  ASSERT_TRUE(sees("return to The Keep by pressing <ENTER>...")) << caller.Data();
  caller.Send(std::string("\r\0", 2));
  std::optional<ExitStatus> status;
  caller.WaitFor([&] { return (status = door.WaitExit(0)).has_value(); }, kExitMs);
  caller.Pump(0);
  ExpectExitCode(status, 0);
  EXPECT_EQ(caller.Data().back(), '\x0c') << "the closing form feed comes last";
}

// A caller who floods the menu with bytes that are no key costs the door
// at most a tenth of one core however it sends them: in big writes, a byte
// at a time, or on telnet as commands that bring the door no data at all.
// Each way on each kind of line floods a door of its own, side by side.
struct FloodCase {
  HandOff How;
  Flooding Flood;
};

std::vector<FloodCase> FloodCases() {
  // IAC WILL ECHO over and over: the door's answers pile up unread too.
  const Flooding commands{"TelnetCommands", Command(kWill, kEcho), 60000};
  std::vector<FloodCase> cases;
  // One hand-off of each kind of line: fd: and tcp:, plain and telnet (how
  // the line is named changes nothing of how it is read).
  for (const HandOff& h : kHandOffs) {
    const std::string name = h.Name;
    if (name != "InheritedSocket" && name != "ConnectBack" && name != "Door32Telnet" &&
        name != "TelnetConnectBackDoorSys")
      continue;
    cases.push_back({h, kJunkFlood});
    cases.push_back({h, kByteFlood});
    if (h.Telnet) cases.push_back({h, commands});
  }
  return cases;
}

TEST(SocketCaller, AFloodAtTheMenuCostsTheDoorAtMostATenthOfACore) {
  const std::vector<FloodCase> cases = FloodCases();
  std::vector<std::unique_ptr<SocketVisit>> visits;
  FloodSideBySide(cases.size(), [&](std::size_t i) -> DoorFlood {
    const FloodCase& c = cases[i];
    SocketVisit& visit = *visits.emplace_back(std::make_unique<SocketVisit>(c.How));
    const std::string name = std::string(c.How.Name) + ", " + c.Flood.Name;
    if (!visit.Ready()) return {name, -1, {}, {}, {}};
    return {name, visit.Door().Pid(),
            [&visit] {
              const bool atMenu = visit.AtMenu();
              EXPECT_TRUE(atMenu) << visit.Caller().Data();
              return atMenu;
            },
            [&visit, f = c.Flood] { return visit.Caller().Flood(f.Unit, f.Chunk, kFloodMs); },
            [&visit] { return visit.Door().WaitExit(0).has_value(); }};
  });
}

// A descriptor that is no socket, or a port nobody opened: the line cannot
// be had, as when no driver is loaded.
TEST(SocketCaller, ALineThatCannotBeHadIsNoDriver) {
  Listener gone;
  const std::string refused = gone.Setting();
  gone.Close();
  for (const std::string& setting :
       {std::string("fd:") + std::to_string(kDoorFd), refused, std::string("fd:x")}) {
    SCOPED_TRACE(setting);
    ArtDir dir;
    ScratchDir::Write(dir.Path() / "DORINFO1.DEF", kDorInfo);
    DoorProcessOptions o;
    o.Args = {"0", "1"};
    o.WorkDir = dir.Path();
    o.Env = {{"ASHTREK_COM1", setting}};
    DoorProcess door(ASHTREK_BINARY, o);
    ExpectExitCode(door.WaitExit(kExitMs), 1);
  }
}

}  // namespace
}  // namespace ashtrek::test

#endif  // ASHTREK_HAVE_VTERM
