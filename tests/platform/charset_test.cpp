// The caller's line in the character set of the caller's terminal: what
// each byte becomes for a UTF-8 terminal, what such a terminal's keys
// become, the setting, and the line driver speaking it on terminals,
// sockets and telnet, with the terminal type asked for (auto).
#include "platform/charset.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "link/fossil.h"
#include "machine/machine.h"
#include "platform/charset_line.h"
#include "platform/cp437.h"
#include "platform/line_driver.h"
#include "platform/signals.h"
#include "support/child_process.h"
#include "support/line_bytes.h"
#include "support/scratch_dir.h"
#include "support/telnet_peer.h"

namespace ashtrek::linux_platform {
namespace {

using namespace test::telnet;
using test::ActivatePort;
using test::AllByteValues;
using test::ReadBytes;
using test::WriteAll;

std::string Forms(const std::string& bytes) {
  std::string out;
  for (char c : bytes) out += Utf8Form(static_cast<std::uint8_t>(c));
  return out;
}

// Feeds the pieces one after another; the code page 437 bytes they make.
std::string Keys(const std::vector<std::string>& pieces) {
  Utf8Keys keys;
  std::string got;
  for (std::string piece : pieces) {
    piece.resize(keys.Decode(reinterpret_cast<std::uint8_t*>(piece.data()), piece.size()));
    got += piece;
  }
  return got;
}

TEST(Charset, WhatEachByteBecomesForAUtf8Terminal) {
  struct Case {
    std::uint8_t Byte;
    std::string Form;
  } cases[] = {
      // Acted on by both kinds of terminal: as they are.
      {0x00, std::string(1, '\0')},
      {0x07, "\a"},
      {0x08, "\b"},
      {0x09, "\t"},
      {0x0A, "\n"},
      {0x0B, "\v"},
      {0x0D, "\r"},
      {0x1B, "\x1b"},
      {'[', "["},
      {'A', "A"},
      {'~', "~"},
      {' ', " "},
      // A form feed clears a BBS terminal and homes its cursor.
      {0x0C, "\x1b[2J\x1b[H"},
      // Control bytes a CP437 terminal draws: their glyphs.
      {0x01, "\u263A"},
      {0x03, "\u2665"},
      {0x06, "\u2660"},
      {0x0E, "\u266B"},
      {0x10, "\u25BA"},
      {0x18, "\u2191"},
      {0x1A, "\u2192"},
      {0x1C, "\u221F"},
      {0x1F, "\u25BC"},
      {0x7F, "\u2302"},
      // The upper half: letters, box drawing, Greek, mathematics.
      {0x80, "\u00C7"},
      {0x81, "\u00FC"},
      {0x9E, "\u20A7"},
      {0xAB, "\u00BD"},
      {0xB0, "\u2591"},
      {0xC4, "\u2500"},
      {0xC9, "\u2554"},
      {0xDB, "\u2588"},
      {0xE0, "\u03B1"},
      {0xE1, "\u00DF"},
      {0xF9, "\u2219"},
      {0xFE, "\u25A0"},
      {0xFF, "\u00A0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8Form(c.Byte), c.Form) << "byte " << int(c.Byte);

  // Every glyph of the code page goes out as the local screen draws it,
  // and comes back, typed, as its byte.
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    const std::string form(Utf8Form(byte));
    if (b >= 0x80 || (b >= 0x01 && b <= 0x06) || (b >= 0x0E && b <= 0x1F && b != 0x1B) || b == 0x7F) {
      std::string glyph;
      AppendUtf8(glyph, Cp437ToUnicode(byte));
      EXPECT_EQ(form, glyph) << "byte " << b;
    }
    if (b != 0x0C) {
      EXPECT_EQ(Keys({form}), std::string(1, static_cast<char>(b))) << "byte " << b;
    }
  }

  // A run of bytes comes out as the forms one after another.
  const std::string all = AllByteValues() + "\x0c\xff";
  std::vector<std::uint8_t> out(all.size() * 8);
  const std::size_t n =
      ToUtf8Forms(reinterpret_cast<const std::uint8_t*>(all.data()), all.size(), out.data());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()), n), Forms(all));
}

TEST(Charset, AUtf8TerminalsKeysBecomeCodePage437) {
  const std::string e = "\u00E9", box = "\u2591", euro = "\u20AC", face = "\U0001F600";
  struct Case {
    const char* Name;
    std::vector<std::string> Pieces;
    std::string Bytes;
  } cases[] = {
      {"ASCII, Enter and a cursor key as they are", {"1a\r\x1b[A\x7f"}, "1a\r\x1b[A\x7f"},
      {"letters and glyphs of the code page", {e + box + "\u00A0"}, "\x82\xb0\xff"},
      {"characters the code page lacks are dropped", {"1" + euro + face + "2"}, "12"},
      {"split across reads", {e.substr(0, 1), e.substr(1) + box.substr(0, 2), box.substr(2)}, "\x82\xb0"},
      {"a four-byte character split", {face.substr(0, 1), face.substr(1, 2), face.substr(3) + "3"}, "3"},
      {"a character cut short by ASCII", {box.substr(0, 2) + "4"}, "4"},
      {"cut short by the next character", {box.substr(0, 1) + e}, "\x82"},
      {"what follows the cut is no part of it", {"\xe2" + std::string("A\x96\x91")}, "A"},
      {"stray and impossible bytes", {std::string("\x80\xbf\xc0\xc1\xf5\xfe\xff") + "5"}, "5"},
      {"overlong forms", {std::string("\xc0\xaf\xe0\x80\xaf\xc1\xbf") + "6"}, "6"},
      {"surrogates and beyond U+10FFFF", {std::string("\xed\xa0\x80\xf4\x90\x80\x80") + "7"}, "7"},
  };
  for (const Case& c : cases) EXPECT_EQ(Keys(c.Pieces), c.Bytes) << c.Name;

  // A sequence split at any point of the stream.
  const std::string stream = "a" + e + box + face + "b\u2219";
  for (std::size_t cut = 0; cut <= stream.size(); ++cut)
    EXPECT_EQ(Keys({stream.substr(0, cut), stream.substr(cut)}),
              "a\x82\xb0"
              "b\xf9")
        << "cut at " << cut;
}

TEST(Charset, TheSettingAndTheTerminalTypes) {
  EXPECT_EQ(ParseCharset(nullptr), Charset::Cp437);
  for (const char* v : {"", "cp437", "CP437", "utf8", "utf-16", "latin1", " utf-8", "yes"})
    EXPECT_EQ(ParseCharset(v), Charset::Cp437) << v;
  for (const char* v : {"utf-8", "UTF-8"}) EXPECT_EQ(ParseCharset(v), Charset::Utf8) << v;
  for (const char* v : {"auto", "AUTO"}) EXPECT_EQ(ParseCharset(v), Charset::Auto) << v;

  for (const char* type : {"xterm",
                           "XTERM",
                           "xterm-256color",
                           "XTERM-256COLOR",
                           "xterm-kitty",
                           "vt100",
                           "VT220",
                           "linux",
                           "screen",
                           "screen.xterm-256color",
                           "screen-256color",
                           "tmux-256color",
                           "rxvt",
                           "rxvt-unicode-256color",
                           "putty",
                           "PuTTY",
                           "alacritty",
                           "foot",
                           "foot-extra",
                           "kitty",
                           "st-256color",
                           "konsole-256color"})
    EXPECT_TRUE(SpeaksUtf8(type)) << type;
  for (const char* type : {"ANSI", "ansi-bbs", "syncterm", "SyncTERM", "pcansi", "scoansi", "vt52", "vt102",
                           "dumb", "unknown", "", "xtermish", "linuxconsole", "-256color", "256color"})
    EXPECT_FALSE(SpeaksUtf8(type)) << type;
}

// ---- the line driver speaking a character set

class CharsetLineTest : public ::testing::Test {
 protected:
  void SetUp() override { signal(SIGPIPE, SIG_IGN); }
  void TearDown() override {
    TheMachine().TheDriver = nullptr;
    driver_.reset();
    ashtrek::test::SetDoorSetting("ASHTREK_COM1", nullptr);
    for (int fd : fds_) close(fd);
  }
  void Open(Charset charset, const std::string& setting) {
    ashtrek::test::SetDoorSetting("ASHTREK_COM1", setting.c_str());
    driver_ = MakeLineDriver([] {}, {}, charset);
    TheMachine().TheDriver = driver_.get();
  }
  // A connected pair: the door's end (a descriptor of the door's) and the
  // caller's.
  int CallerSocket() {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return -1;
    fds_.push_back(sv[0]);
    fds_.push_back(sv[1]);
    doorFd_ = sv[0];
    return sv[1];
  }
  std::string DoorEnd() const { return "fd:" + std::to_string(doorFd_); }
  void Say(const std::string& text) {
    for (char c : text) FossilSendChar(1, static_cast<std::uint8_t>(c));
    driver_->Flush();
  }
  // What the door receives, waiting up to timeoutMs for it to come.
  std::string Hear(std::size_t n, int timeoutMs = 2000) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < n && std::chrono::steady_clock::now() < deadline) {
      while (got.size() < n && FossilCharReady(1)) got.push_back(static_cast<char>(FossilReceiveChar(1)));
      pollfd p{driver_->WaitFd(), POLLIN, 0};
      if (got.size() < n) poll(&p, 1, 20);
    }
    return got;
  }

  // The first n data bytes the caller reads, and the telnet commands
  // among them.
  static std::string CallerReads(int fd, std::size_t n, bool telnet, test::TelnetPeer& peer) {
    std::string raw;
    while ((telnet ? peer.Data().size() : raw.size()) < n) {
      const std::string piece = ReadBytes(fd, 1, 2000);
      if (piece.empty()) break;
      raw += piece;
      if (telnet) peer.Feed(piece);
    }
    return telnet ? peer.Data() : raw;
  }

  std::unique_ptr<FossilDriver> driver_;
  std::vector<int> fds_;
  int doorFd_ = -1;
};

// Every byte value goes out in its UTF-8 form, also in a flood the caller
// reads slowly (the forms wait their turn, in order); the terminal's keys
// come in as code page 437, a character split across writes included.
TEST_F(CharsetLineTest, AUtf8TerminalLineTranslatesBothWays) {
  int master = -1, slave = -1;
  char name[128];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  fds_.push_back(master);
  fds_.push_back(slave);
  Open(Charset::Utf8, name);
  ASSERT_EQ(ActivatePort(1), kFossilSignature);
  FossilSetLine(1, 38400, 8, 'N', 1);

  const std::string all = AllByteValues();
  Say(all);
  EXPECT_EQ(ReadBytes(master, Forms(all).size()), Forms(all));

  std::string big;
  while (big.size() < 300000) big += "\xc9\xcd\xcd\xbb\x0c\xb0\xb1\xb2\xdb\r\n";
  const std::string forms = Forms(big);
  std::string got;
  std::thread reader([&] { got = ReadBytes(master, forms.size()); });
  for (char c : big) {
    while (!FossilCanSend(1)) driver_->WaitToSend(kSendSliceMs);
    FossilSendChar(1, static_cast<std::uint8_t>(c));
  }
  driver_->Flush();
  reader.join();
  EXPECT_EQ(got.size(), forms.size());
  EXPECT_TRUE(got == forms) << "the forms arrived out of order or changed";

  ASSERT_TRUE(WriteAll(master, "1\u00E9\xe2\x96"));
  EXPECT_EQ(Hear(2), "1\x82");
  ASSERT_TRUE(WriteAll(master, "\x91\u20AC\r"));
  EXPECT_EQ(Hear(2), "\xb0\r");
}

// On telnet the UTF-8 forms are the data (no FFh among them to double);
// the Enter forms stay one CR and a character is put together across the
// caller's negotiation.
TEST_F(CharsetLineTest, OnTelnetTheFormsAreTheData) {
  const int caller = CallerSocket();
  Open(Charset::Utf8, "telnet:" + DoorEnd());
  ASSERT_EQ(ActivatePort(1), kFossilSignature);
  const std::string all = AllByteValues();
  Say(all);
  test::TelnetPeer peer;
  EXPECT_EQ(CallerReads(caller, Forms(all).size(), true, peer), Forms(all));
  EXPECT_EQ(peer.Commands().size(), 5u) << "the opening only: the door asks no terminal type";

  ASSERT_TRUE(WriteAll(caller, "1\r" + std::string(1, '\0') + "\xc3" + Command(kNop) + "\xa9\r\n2"));
  EXPECT_EQ(Hear(5), "1\r\x82\r2");
}

// cp437, whatever the line: the door's bytes as they are.
TEST_F(CharsetLineTest, Cp437LeavesEveryByteAsItIs) {
  const int caller = CallerSocket();
  Open(Charset::Cp437, DoorEnd());
  ASSERT_EQ(ActivatePort(1), kFossilSignature);
  Say(AllByteValues());
  EXPECT_EQ(ReadBytes(caller, 256), AllByteValues());
  ASSERT_TRUE(WriteAll(caller, "\xc3\xa9"));
  EXPECT_EQ(Hear(2), "\xc3\xa9");
}

// auto asks a telnet caller's terminal what it is and speaks UTF-8 to an
// xterm-like one; any other answer, none within a second, or a line
// without telnet leaves the bytes as they are. Keys typed while the door
// waits for the answer are kept.
TEST_F(CharsetLineTest, AutoGoesByTheTerminalType) {
  const auto is = [](const std::string& name) {
    return Command(kWill, kTtype) + Command(kSb) + std::string{kTtype, 0} + name + Command(kSe);
  };
  struct Case {
    const char* Name;
    bool Telnet;
    std::string Answer;  // in the socket before the door asks
    bool Utf8;
    bool Waits;  // the whole second
  } cases[] = {
      {"xterm-256color", true, "\xc3\xa9" + is("xterm-256color") + "1", true, false},
      {"ANSI", true, "\xc3\xa9" + is("ANSI") + "1", false, false},
      {"syncterm", true, "\xc3\xa9" + is("syncterm") + "1", false, false},
      {"no answer", true, "\xc3\xa9", false, true},
      {"a refusal", true, "\xc3\xa9" + Command(kWont, kTtype), false, true},
      {"no telnet", false, "\xc3\xa9", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    fds_.clear();
    const int caller = CallerSocket();
    ASSERT_TRUE(WriteAll(caller, c.Answer));
    Open(Charset::Auto, (c.Telnet ? "telnet:" : "") + DoorEnd());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(ActivatePort(1), kFossilSignature);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    if (c.Waits) {
      EXPECT_GE(ms, kTerminalTypeWaitMs - 50);
      EXPECT_LT(ms, kTerminalTypeWaitMs + 1000);
    } else {
      EXPECT_LT(ms, 500);
    }
    const std::string typed = c.Utf8 ? "\x82" : "\xc3\xa9";
    EXPECT_EQ(Hear(typed.size() + (c.Answer.back() == '1' ? 1 : 0)),
              typed + (c.Answer.back() == '1' ? "1" : ""));
    Say("\xf9\x0c");
    const std::string expected = c.Utf8 ? Forms("\xf9\x0c") : "\xf9\x0c";
    test::TelnetPeer peer;
    EXPECT_EQ(CallerReads(caller, expected.size(), c.Telnet, peer), expected);
    if (c.Telnet) {
      const auto& commands = peer.Commands();
      EXPECT_NE(std::find(commands.begin(), commands.end(), Command(kDo, kTtype)), commands.end());
    }
  }
}

// The door in a forked child, with a watchdog.
class Forked : public test::ChildProcess {
 public:
  explicit Forked(const std::function<int()>& body) {
    if (Fork() == 0) {
      alarm(10);
      _exit(body());
    }
  }
};

// The wait for an answer ends, well before its second, when the caller
// hangs up (the line is then lost) or a signal needs the door.
TEST_F(CharsetLineTest, TheWaitForAnAnswerEndsWithTheCallerOrASignal) {
  const auto msToActivate = [] {
    const auto start = std::chrono::steady_clock::now();
    if (ActivatePort(1) != kFossilSignature) return -1L;
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count());
  };
  const int caller = CallerSocket();
  Open(Charset::Auto, "telnet:" + DoorEnd());
  std::thread leaves([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    shutdown(caller, SHUT_RDWR);
  });
  const long ms = msToActivate();
  leaves.join();
  EXPECT_GE(ms, 150);
  EXPECT_LT(ms, 700);
  EXPECT_FALSE(FossilCarrier(1));

  TearDown();
  fds_.clear();
  CallerSocket();
  Open(Charset::Auto, "telnet:" + DoorEnd());
  Forked door([&] {
    InstallSignalHandlers();
    std::thread board([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      kill(getpid(), SIGTERM);
    });
    const long took = msToActivate();
    board.join();
    if (EndingSignal() != SIGTERM) return 2;
    return took >= 150 && took < 700 ? 0 : 3;
  });
  const std::optional<test::ExitStatus> status = door.WaitExit(5000);
  ASSERT_TRUE(status && status->Exited);
  EXPECT_EQ(status->Code, 0);
}

}  // namespace
}  // namespace ashtrek::linux_platform
