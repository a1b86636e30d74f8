// The door's telnet codec on any bytes from a caller.
//
// Input: byte 0 sets the size of the reads the stream comes in (1 to 256
// bytes, the last one maybe shorter); the rest is the caller's stream. The
// keys the door gets must be the reference reading's, whatever the stream
// holds and however it is cut; no read may yield more than came in; after
// compression starts nothing more is read; the codec's answers are whole
// negotiations only, at most one to each the caller sent; and the same
// stream sent by a conforming peer (the reading's clean form) gives the
// same keys and the same answers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "platform/telnet_codec.h"
#include "support/telnet_peer.h"
#include "telnet_reference.h"

namespace {

using ashtrek::linux_platform::TelnetCodec;
namespace reference = ashtrek::telnet_reference;

// The caller's stream in reads of `step` bytes, each into a buffer just as
// large; the keys the door got.
std::string Feed(TelnetCodec& codec, std::string_view wire, std::size_t step) {
  std::string keys;
  for (std::size_t p = 0; p < wire.size(); p += step) {
    const std::string_view piece = wire.substr(p, step);
    std::vector<std::uint8_t> buf(piece.size());
    const bool wasBroken = codec.Broken();
    const std::size_t n = codec.Receive(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size(),
                                        buf.data(), buf.size());
    FUZZ_CHECK(n <= piece.size(), "%zu keys from a read of %zu bytes", n, piece.size());
    FUZZ_CHECK(!wasBroken || n == 0, "%zu keys after compression began", n);
    keys.append(reinterpret_cast<const char*>(buf.data()), n);
  }
  return keys;
}

// Where two texts first differ, for the message.
std::size_t FirstDifference(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i;
}

void CheckAnswers(const std::string& answers, std::size_t negotiations) {
  ashtrek::test::TelnetPeer peer;
  FUZZ_CHECK(peer.Feed(answers).empty(), "data among the codec's answers");
  for (const std::string& c : peer.Commands()) {
    const auto verb = static_cast<unsigned char>(c.size() > 1 ? c[1] : 0);
    FUZZ_CHECK(c.size() == 3 && verb >= 0xFB && verb <= 0xFE, "an answer of %zu bytes, verb %u", c.size(),
               verb);
  }
  FUZZ_CHECK(peer.Commands().size() <= negotiations, "%zu answers to %zu negotiations",
             peer.Commands().size(), negotiations);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t step = std::size_t{data[0]} + 1;
  const std::string_view wire(reinterpret_cast<const char*>(data + 1), size - 1);
  const reference::Reading want = reference::Read(wire);

  TelnetCodec codec;
  codec.Sent(codec.Outgoing().size());  // the opening offers
  const std::string keys = Feed(codec, wire, step);
  FUZZ_CHECK(keys == want.Keys, "%zu keys, expected %zu; first difference at %zu", keys.size(),
             want.Keys.size(), FirstDifference(keys, want.Keys));
  FUZZ_CHECK(codec.Broken() == want.Compressed, "broken %d, expected %d", codec.Broken(), want.Compressed);
  const std::string answers(codec.Outgoing());
  CheckAnswers(answers, want.Negotiations);

  TelnetCodec clean;
  clean.Sent(clean.Outgoing().size());
  const std::string cleanKeys = Feed(clean, want.Clean, want.Clean.size() + 1);
  FUZZ_CHECK(cleanKeys == keys, "%zu keys from the clean stream, %zu from the caller's", cleanKeys.size(),
             keys.size());
  FUZZ_CHECK(clean.Broken() == codec.Broken(), "broken %d from the clean stream", clean.Broken());
  FUZZ_CHECK(std::string(clean.Outgoing()) == answers, "answers of %zu bytes to the clean stream, %zu here",
             clean.Outgoing().size(), answers.size());
  return 0;
}
