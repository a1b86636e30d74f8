// The door's telnet codec on its own: what it offers, what it makes of the
// caller's bytes, and how the door's bytes go out.
#include "platform/telnet_codec.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/line_bytes.h"
#include "support/telnet_peer.h"

namespace ashtrek::linux_platform {
namespace {

using namespace test::telnet;

// Copies the queued bytes out before Sent marks them as gone, so the next call yields only what
// was queued since. The tests use it both to check an answer and to throw away the opening offers.
std::string Taken(TelnetCodec& codec) {
  std::string out(codec.Outgoing());
  codec.Sent(out.size());
  return out;
}

// Feeds the pieces one after another; the data the door gets.
std::string Received(TelnetCodec& codec, const std::vector<std::string>& pieces) {
  // One codec serves every piece, each standing for one read, so a command or a CR left open at
  // the end of one piece is carried into the next.
  std::string data;
  for (const std::string& piece : pieces) {
    // One byte larger than the piece, so the buffer is never of size zero, even for an empty
    // piece.
    std::vector<std::uint8_t> buf(piece.size() + 1);
    const std::size_t n = codec.Receive(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size(),
                                        buf.data(), buf.size());
    // Appended by count, since the data may hold NUL bytes.
    data.append(reinterpret_cast<const char*>(buf.data()), n);
  }
  return data;
}

TEST(TelnetCodec, OpensWithBinarySuppressGoAheadAndItsOwnEcho) {
  TelnetCodec codec;
  // The offers are queued by construction alone, before anything is received. Echo goes out only
  // as WILL: the door offers to echo and never asks the caller to.
  EXPECT_EQ(Taken(codec), Command(kWill, kBinary) + Command(kDo, kBinary) + Command(kWill, kSga) +
                              Command(kDo, kSga) + Command(kWill, kEcho));
  EXPECT_TRUE(codec.Outgoing().empty());
  EXPECT_FALSE(codec.Broken());
}

TEST(TelnetCodec, StripsNegotiationAndAnswersByTheRules) {
  // The braces build the string from single characters, so the zero bytes stay in it. The contents
  // are two 16-bit numbers, high byte first: 0, 80 is 80 columns and 0, 25 is 25 rows.
  const std::string naws = Command(kSb) + std::string{kNaws, 0, 80, 0, 25} + Command(kSe);
  const std::string ttypeIs = Command(kSb) + std::string{kTtype, 0} + "ANSI" + Command(kSe);
  // Longer than libtelnet keeps of a sub-negotiation: the rest must not
  // become the caller's keys.
  const std::string hugeSb =
      Command(kSb) + std::string{kTtype, 0} + std::string(70000, 'A') + "3\r" + Command(kIac) + Command(kSe);
  // Each piece is one read; data is what must reach the door and answer what must go back. In
  // "split anywhere" FFh, FDh and 18h come in three reads and still make one DO for option 24,
  // answered by WONT, while the FFh ending the third piece and the one in the fourth make a single
  // data byte.
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::string data, answer;
  } cases[] = {
      {"plain", {"abc"}, "abc", ""},
      {"a doubled FFh is one",
       {"a" + Command(kIac) + "b"},
       "a\xff"
       "b",
       ""},
      {"every byte value", {Escaped(test::AllByteValues())}, test::AllByteValues(), ""},
      {"an option we lack is refused", {"1" + Command(kDo, kTtype) + "2"}, "12", Command(kWont, kTtype)},
      {"so is the caller's offer", {Command(kWill, kNaws)}, "", Command(kDont, kNaws)},
      {"the caller may not echo", {Command(kWill, kEcho)}, "", Command(kDont, kEcho)},
      {"answers to our offers need none",
       {Command(kDo, kBinary) + Command(kWill, kBinary) + Command(kDo, kSga) + Command(kWill, kSga) +
        Command(kDo, kEcho)},
       "",
       ""},
      {"a refusal of our offer needs none", {Command(kDont, kBinary)}, "", ""},
      {"a refusal after agreeing is acknowledged",
       {Command(kDo, kBinary) + Command(kDont, kBinary)},
       "",
       Command(kWont, kBinary)},
      {"sub-negotiations", {"x" + naws + "y" + ttypeIs + "z"}, "xyz", ""},
      {"commands", {"p" + Command(kNop) + Command(kAyt) + "q"}, "pq", ""},
      {"split anywhere",
       {"a\xff", "\xfd",
        "\x18"
        "b\xff",
        "\xff"},
       "ab\xff",
       Command(kWont, kTtype)},
      {"a sub-negotiation split", {"m" + naws.substr(0, 4), naws.substr(4) + "n"}, "mn", ""},
      {"a sub-negotiation too long to keep", {"m" + hugeSb + "n"}, "mn", ""},
      {"the same split", {"m" + hugeSb.substr(0, 30000), hugeSb.substr(30000), "n"}, "mn", ""},
      {"CR NUL is CR",
       {std::string("1\r\0"
                    "2",
                    4)},
       "1\r2",
       ""},
      {"CR LF is CR", {"1\r\n2"}, "1\r2", ""},
      {"CR CR LF", {"\r\r\n"}, "\r\r", ""},
      {"only the first LF", {"\r\n\n"}, "\r\n", ""},
      {"NUL and LF alone stay", {std::string("\0\n", 2)}, std::string("\0\n", 2), ""},
      {"CR then NUL in the next read", {"\r", std::string(1, '\0'), "x"}, "\rx", ""},
      {"CR, negotiation, LF", {"\r" + Command(kNop) + "\n"}, "\r", ""},
  };
  for (const Case& c : cases) {
    TelnetCodec codec;
    // Clears the opening offers, so that the answer compared below holds nothing but replies to
    // this case's bytes.
    Taken(codec);
    EXPECT_EQ(Received(codec, c.pieces), c.data) << c.name;
    EXPECT_EQ(Taken(codec), c.answer) << c.name;
    EXPECT_FALSE(codec.Broken()) << c.name;
  }
}

// What a broken or odd sub-negotiation leaves of the caller's keys: the
// sub-negotiation ends at IAC SE or at the first IAC that is no doubled
// FFh (that IAC then begins a command of its own), its bytes are dropped
// whatever the option says, and the keys after it count.
TEST(TelnetCodec, MalformedNegotiationDropsOnlyItselfAndTheKeysAfterItCount) {
  // Each of these is two bytes, IAC and the command. The case that comes a byte a read spells them
  // out: FFh FAh, then FFh F0h.
  const std::string sb = Command(kSb);
  const std::string se = Command(kSe);
  const std::string nop = Command(kNop);
  // Options whose contents libtelnet parses itself, used below with contents it cannot make sense
  // of.
  constexpr char kEnviron = 39, kMssp = 70, kZmp = 93;
  // For "FFh in the option's place" the bytes are IAC SB IAC IAC 1 2 IAC SE 4. The doubled FFh is
  // the option, 1 and 2 are its contents, and only the 4 is a key. Where DO cuts a sub-negotiation
  // short, the same IAC that ends it starts the DO, so the WONT is still owed.
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::string data, answer;
  } cases[] = {
      {"no option: IAC SB IAC SE", {"a" + sb + se + "4"}, "a4", ""},
      {"the same a byte a read", {"a\xff", "\xfa", "\xff", "\xf0", "4"}, "a4", ""},
      {"no option, cut short by a command", {sb + nop + "4"}, "4", ""},
      {"cut short by a command", {sb + std::string{kNaws, 0, 80} + nop + "4"}, "4", ""},
      {"cut short by a negotiation, which is answered",
       {sb + std::string{kNaws, 0, 80} + Command(kDo, kTtype) + "4"},
       "4",
       Command(kWont, kTtype)},
      {"cut short by another sub-negotiation",
       {sb + std::string{kNaws, 0} + sb + std::string{kTtype, 0} + "ANSI" + se + "4"},
       "4",
       ""},
      {"FFh in the option's place", {sb + Command(kIac) + "12" + se + "4"}, "4", ""},
      {"a stray SE", {se + "4"}, "4", ""},
      {"no command byte after IAC", {"a" + Command('x') + "4"}, "a4", ""},
      {"contents libtelnet finds fault with",
       {sb + std::string{kTtype} + se + "1" + sb + std::string{kTtype, 5} + se + "2" + sb +
        std::string{kEnviron, 0, 5} + se + "3" + sb + std::string{kZmp} + "x" + se + "4" + sb +
        std::string{kMssp, 5} + se + "5"},
       "12345",
       ""},
      {"longer than libtelnet keeps, cut short by another",
       {sb + std::string{kTtype, 0} + std::string(20000, 'A') + sb + std::string{kNaws, 0, 80, 0, 25} + se +
        "4"},
       "4",
       ""},
      {"CR, a broken one, LF", {"\r" + sb + se + "\n4"}, "\r4", ""},
      {"never ended: it takes what follows up to the next command",
       {"a" + sb + std::string{kNaws} + "bc", "de" + nop + "4"},
       "a4",
       ""},
      {"COMPRESS2 with contents starts nothing", {sb + std::string{kCompress2} + "x" + se + "4"}, "4", ""},
      {"COMPRESS2 cut short starts nothing", {sb + std::string{kCompress2} + nop + "4"}, "4", ""},
  };
  for (const Case& c : cases) {
    TelnetCodec codec;
    Taken(codec);
    EXPECT_EQ(Received(codec, c.pieces), c.data) << c.name;
    EXPECT_EQ(Taken(codec), c.answer) << c.name;
    // A fault in a sub-negotiation must not count as a broken connection; only the compression
    // case in the next test does that.
    EXPECT_FALSE(codec.Broken()) << c.name;
    // And the connection goes on as ever.
    EXPECT_EQ(Received(codec, {"ok" + Command(kIac) + "\r\n"}), "ok\xff\r") << c.name;
  }
}

// A caller that starts compressing what it sends was never asked to: the
// connection can go no further.
TEST(TelnetCodec, CompressionNeverAgreedBreaksTheConnection) {
  TelnetCodec codec;
  Taken(codec);
  // Unlike the COMPRESS2 cases above, this one is empty and properly ended, which is the form that
  // starts compression. The keys before it are still delivered; the two bytes after it, the start
  // of a zlib stream, are not.
  EXPECT_EQ(Received(codec, {"ok" + Command(kSb) + std::string{kCompress2} + Command(kSe) + "\x78\x9c"}),
            "ok");
  EXPECT_TRUE(codec.Broken());
  // Broken is final: later reads give the door nothing, even when they are plain text.
  EXPECT_EQ(Received(codec, {"more"}), "");
}

// Asked for, the terminal type comes by DO, the caller's WILL, SEND and
// the caller's IS; a codec never asked refuses the option as any other.
TEST(TelnetCodec, AsksForTheTerminalTypeOnlyWhenTold) {
  // The byte after the option tells the direction: 1 is SEND, the door's request, and 0 is IS, the
  // caller's answer.
  const std::string send = Command(kSb) + std::string{kTtype, 1} + Command(kSe);
  const auto is = [](const std::string& name) {
    return Command(kSb) + std::string{kTtype, 0} + name + Command(kSe);
  };
  struct Case {
    const char* name;
    bool ask;
    std::vector<std::string> pieces;
    std::string data, answer;
    // No value means that no answer has come, which includes a refusal libtelnet passes over in
    // silence. An empty string means the codec knows there is none: it never asked, or the caller
    // agreed and then refused.
    std::optional<std::string> type;
  } cases[] = {
      {"not asked", false, {Command(kWill, kTtype) + "a"}, "a", Command(kDont, kTtype), ""},
      {"awaited", true, {"a"}, "a", "", std::nullopt},
      {"agreed, then awaited", true, {Command(kWill, kTtype)}, "", send, std::nullopt},
      {"given",
       true,
       {Command(kWill, kTtype) + "a" + is("XTERM-256COLOR") + "b"},
       "ab",
       send,
       "XTERM-256COLOR"},
      {"given in pieces",
       true,
       {Command(kWill, kTtype), is("ANSI").substr(0, 5), is("ANSI").substr(5) + "x"},
       "x",
       send,
       "ANSI"},
      // libtelnet takes a refusal of what it asked for silently: that
      // terminal is one that never answers.
      {"refused", true, {Command(kWont, kTtype)}, "", "", std::nullopt},
      {"agreed, then refused",
       true,
       {Command(kWill, kTtype) + Command(kWont, kTtype)},
       "",
       send + Command(kDont, kTtype),
       ""},
      {"an answer broken off is none",
       true,
       {Command(kWill, kTtype) + Command(kSb) + std::string{kTtype, 0} + "xterm" + Command(kNop) + "c"},
       "c",
       send,
       std::nullopt},
      {"only the first answer counts",
       true,
       {Command(kWill, kTtype) + is("syncterm") + is("ANSI")},
       "",
       send,
       "syncterm"},
  };
  for (const Case& c : cases) {
    TelnetCodec codec;
    Taken(codec);
    if (c.ask) {
      // Asked after the opening offers are cleared, so the DO can be checked alone and stays out
      // of the case's answer.
      codec.AskTerminalType();
      EXPECT_EQ(Taken(codec), Command(kDo, kTtype)) << c.name;
    }
    EXPECT_EQ(Received(codec, c.pieces), c.data) << c.name;
    // SEND goes out once, on the caller's WILL, and an IS gets no reply.
    EXPECT_EQ(Taken(codec), c.answer) << c.name;
    EXPECT_EQ(codec.TerminalType(), c.type) << c.name;
  }
}

TEST(TelnetCodec, TheDoorsBytesGoOutWithEveryFFhDoubled) {
  TelnetCodec codec;
  Taken(codec);
  // The two FFh side by side at the end must go out as four, so a run is doubled byte by byte.
  const std::string all = test::AllByteValues() + "\xff\xff";
  codec.Send(reinterpret_cast<const std::uint8_t*>(all.data()), all.size());
  const std::string wire = Taken(codec);
  EXPECT_EQ(wire, Escaped(all));
  // A decoder on the caller's side must get the same data back and see no command in it, which a
  // single FFh left undoubled would break.
  test::TelnetPeer peer;
  EXPECT_EQ(peer.Feed(wire), all);
  EXPECT_TRUE(peer.Commands().empty());

  // What went out in part is kept in order.
  codec.Send(reinterpret_cast<const std::uint8_t*>("abc\xff"), 4);
  // The four bytes went out as five, a b c FFh FFh. Taking two off the front leaves c and the
  // whole doubled pair.
  codec.Sent(2);
  EXPECT_EQ(std::string(codec.Outgoing()), "c\xff\xff");
}

}  // namespace
}  // namespace ashtrek::linux_platform
