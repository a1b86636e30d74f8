// An independent reading of a caller's telnet stream, written another way
// than the door's codec: it takes the whole stream at once and works on
// runs between IACs (find), where the codec walks it byte by byte across
// any number of reads.
//
// The rules for what a conforming peer sends: data bytes are keys, IAC IAC
// is the key FFh, a command (IAC and one byte), a negotiation (IAC, verb,
// option) and a sub-negotiation (IAC SB, option, contents with FFh doubled,
// IAC SE) are no keys at all, and a CR followed by NUL or LF is one CR
// (over the keys alone, whatever came between them). For broken input: a
// sub-negotiation ends at the first IAC in it that is no doubled FFh,
// which then begins a command of its own, and an IAC in the option's place
// is such an IAC (IAC SB IAC SE is a whole sub-negotiation without an
// option). What is cut off by the end of the stream is no key. Exactly IAC
// SB COMPRESS2 IAC SE starts compression: nothing after it can be read.
#pragma once

#include <string>
#include <string_view>

namespace ashtrek::telnet_reference {

inline constexpr char kIac = '\xff', kSb = '\xfa', kSe = '\xf0', kWill = '\xfb', kDont = '\xfe';
inline constexpr char kCompress2 = 86;

struct Reading {
  std::string Keys;  // what reaches the door
  // The same stream as a conforming peer would have sent it: the data
  // (FFh doubled), the negotiations whole, in their order, and the start
  // of compression if there was one; nothing else.
  std::string Clean;
  std::size_t Negotiations = 0;
  bool Compressed = false;
};

// Where the reading goes on after the sub-negotiation whose option (or
// contents) begins at `from`.
inline std::size_t AfterSubNegotiation(std::string_view s, std::size_t from, Reading& r) {
  if (from == s.size()) return from;
  const bool hasOption = s[from] != kIac;
  const std::size_t contents = hasOption ? from + 1 : from;
  for (std::size_t at = s.find(kIac, contents); at != std::string_view::npos; at = s.find(kIac, at + 2)) {
    if (at + 1 == s.size()) break;
    if (s[at + 1] == kIac) continue;  // an FFh of the contents
    if (s[at + 1] != kSe) return at;  // broken off: this IAC is a command's
    if (hasOption && s[from] == kCompress2 && at == contents) r.Compressed = true;
    return at + 2;
  }
  return s.size();  // never ended
}

inline std::string OneCrForCrNulAndCrLf(std::string_view data) {
  std::string keys;
  std::size_t p = 0;
  for (std::size_t cr = data.find('\r'); cr != std::string_view::npos; cr = data.find('\r', p)) {
    keys.append(data.substr(p, cr + 1 - p));
    p = cr + 1;
    if (p < data.size() && (data[p] == '\0' || data[p] == '\n')) ++p;
  }
  keys.append(data.substr(p));
  return keys;
}

inline Reading Read(std::string_view s) {
  Reading r;
  std::string data;
  std::size_t p = 0;
  while (p < s.size() && !r.Compressed) {
    const std::size_t iac = s.find(kIac, p);
    const std::string_view run = s.substr(p, iac == std::string_view::npos ? s.size() - p : iac - p);
    data.append(run);
    r.Clean.append(run);
    if (iac == std::string_view::npos || iac + 1 == s.size()) break;
    const char c = s[iac + 1];
    if (c == kIac) {
      data.push_back(kIac);
      r.Clean.append(2, kIac);
      p = iac + 2;
    } else if (c >= kWill && c <= kDont) {
      if (iac + 2 == s.size()) break;
      r.Clean.append(s.substr(iac, 3));
      ++r.Negotiations;
      p = iac + 3;
    } else if (c == kSb) {
      p = AfterSubNegotiation(s, iac + 2, r);
    } else {
      p = iac + 2;
    }
  }
  if (r.Compressed) r.Clean += std::string{kIac, kSb, kCompress2, kIac, kSe};
  r.Keys = OneCrForCrNulAndCrLf(data);
  return r;
}

}  // namespace ashtrek::telnet_reference
