#include "platform/key_decoder.h"

#include "base/control_bytes.h"
#include "platform/cp437.h"

namespace ashtrek::linux_platform {
namespace {

// A sequence longer than this is noise and is dropped.
constexpr std::size_t kLongestSequence = 32;

std::string Extended(std::uint8_t scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }

KeyDecode Key(std::size_t consumed, std::string keys) { return KeyDecode{consumed, std::move(keys), false}; }

// Cursor and function keys named by a sequence's final letter (after CSI
// or SS3, whatever modifier parameters came with it).
std::optional<std::string> LetterKey(char final) {
  switch (final) {
    case 'A': return Extended(scan::kUp);
    case 'B': return Extended(scan::kDown);
    case 'C': return Extended(scan::kRight);
    case 'D': return Extended(scan::kLeft);
    case 'E':
    case 'G': return Extended(scan::kCentre);
    case 'H': return Extended(scan::kHome);
    case 'F': return Extended(scan::kEnd);
    case 'P': return Extended(scan::kF1);
    case 'Q': return Extended(scan::kF1 + 1);
    case 'R': return Extended(scan::kF1 + 2);
    case 'S': return Extended(scan::kF1 + 3);
    case 'Z': return Extended(scan::kShiftTab);
    default: return std::nullopt;
  }
}

// The keys of the "CSI number ~" family (VT220, xterm, the Linux console,
// rxvt's Home and End).
std::optional<std::string> TildeKey(int number) {
  switch (number) {
    case 1:
    case 7: return Extended(scan::kHome);
    case 2: return Extended(scan::kIns);
    case 3: return Extended(scan::kDel);
    case 4:
    case 8: return Extended(scan::kEnd);
    case 5: return Extended(scan::kPgUp);
    case 6: return Extended(scan::kPgDn);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return Extended(static_cast<std::uint8_t>(scan::kF1 + number - 11));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return Extended(static_cast<std::uint8_t>(scan::kF1 + 5 + number - 17));
    case 23: return Extended(scan::kF11);
    case 24: return Extended(scan::kF12);
    default: return std::nullopt;
  }
}

// The keypad in application mode sends SS3 and a letter for its keys.
std::optional<std::string> KeypadKey(char final) {
  if (final >= 'p' && final <= 'y') return std::string(1, static_cast<char>('0' + final - 'p'));
  switch (final) {
    case 'M': return std::string(1, '\r');
    case 'j': return std::string(1, '*');
    case 'k': return std::string(1, '+');
    case 'm': return std::string(1, '-');
    case 'n': return std::string(1, '.');
    case 'o': return std::string(1, '/');
    default: return std::nullopt;
  }
}

KeyDecode DecodeCsi(std::string_view in, bool complete) {
  // in[0] is ESC, in[1] is '['.
  if (in.size() >= 3 && in[2] == '[') {  // the Linux console's F1-F5
    if (in.size() < 4) return complete ? Key(1, "\x1b") : KeyDecode{};
    char f = in[3];
    if (f >= 'A' && f <= 'E') return Key(4, Extended(static_cast<std::uint8_t>(scan::kF1 + f - 'A')));
    return Key(4, "");
  }
  std::size_t i = 2;
  int first = -1;  // the first numeric parameter
  bool inFirst = true;
  while (i < in.size()) {
    auto b = static_cast<unsigned char>(in[i]);
    if (b >= 0x30 && b <= 0x3F) {  // parameter bytes
      if (inFirst && b >= '0' && b <= '9') {
        first = (first < 0 ? 0 : first) * 10 + (b - '0');
        if (first > 9999) first = 9999;
      } else {
        inFirst = false;
      }
      ++i;
    } else if (b >= 0x20 && b <= 0x2F) {  // intermediate bytes
      inFirst = false;
      ++i;
    } else if (b >= 0x40 && b <= 0x7E) {  // the final byte
      std::optional<std::string> key = b == '~' ? TildeKey(first) : LetterKey(static_cast<char>(b));
      return Key(i + 1, key.value_or(""));
    } else {
      // Not a sequence after all: drop what came so far.
      return Key(i, "");
    }
    if (i >= kLongestSequence) return Key(i, "");
  }
  // Cut off: wait for the rest, or take the ESC as a key of its own.
  return complete ? Key(1, "\x1b") : KeyDecode{};
}

KeyDecode DecodeSs3(std::string_view in, bool complete) {
  if (in.size() < 3) return complete ? Key(1, "\x1b") : KeyDecode{};
  char f = in[2];
  if (auto key = LetterKey(f)) return Key(3, *key);
  if (auto key = KeypadKey(f)) return Key(3, *key);
  return Key(3, "");
}

KeyDecode DecodeUtf8(std::string_view in, bool complete) {
  auto lead = static_cast<unsigned char>(in[0]);
  std::size_t length;
  char32_t ch;
  char32_t least;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, ch = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, ch = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, ch = lead & 0x07, least = 0x10000;
  } else {
    return Key(1, "");  // a stray continuation or an invalid lead byte
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= in.size()) return complete ? Key(i, "") : KeyDecode{};
    auto b = static_cast<unsigned char>(in[i]);
    if ((b & 0xC0) != 0x80) return Key(i, "");
    ch = (ch << 6) | (b & 0x3F);
  }
  if (ch < least || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return Key(length, "");
  if (auto byte = UnicodeToCp437(ch)) return Key(length, std::string(1, static_cast<char>(*byte)));
  return Key(length, "");
}

}  // namespace

KeyDecode DecodeKey(std::string_view in, bool complete, bool utf8) {
  auto b = static_cast<unsigned char>(in[0]);
  if (b == kEscape) {
    if (in.size() == 1) return complete ? Key(1, "\x1b") : KeyDecode{};
    if (in[1] == '[') return DecodeCsi(in, complete);
    if (in[1] == 'O') return DecodeSs3(in, complete);
    return Key(1, "\x1b");  // Escape, and the next byte a key of its own
  }
  if (b == 0x03) return KeyDecode{1, "", true};
  if (b == 0x7F || b == 0x08) return Key(1, "\b");
  if (b == 0x00) return Key(1, Extended(scan::kNulKey));
  if (b >= 0x80 && utf8) return DecodeUtf8(in, complete);
  return Key(1, std::string(1, static_cast<char>(b)));
}

void KeyDecoder::Feed(std::string_view bytes, std::int64_t nowMs) {
  if (bytes.empty()) return;
  raw_.append(bytes);
  Decode(false);
  // What is left waits from now on, unless it began before these bytes.
  if (!raw_.empty() && raw_.size() <= bytes.size()) rawSince_ = nowMs;
}

void KeyDecoder::Decode(bool complete) {
  while (!raw_.empty()) {
    KeyDecode d = DecodeKey(raw_, complete, utf8_);
    if (d.Consumed == 0) return;
    raw_.erase(0, d.Consumed);
    if (d.Break) break_ = true;
    // An extended key is two codes that belong together: both or neither.
    if (keys_.size() + d.Keys.size() <= kMaxQueued)
      for (char c : d.Keys) keys_.push_back(static_cast<std::uint8_t>(c));
  }
}

void KeyDecoder::Settle(std::int64_t nowMs) {
  if (!raw_.empty() && nowMs - rawSince_ >= kEscapeWaitMs) Decode(true);
}

bool KeyDecoder::HasKey(std::int64_t nowMs) {
  Settle(nowMs);
  return !keys_.empty();
}

std::optional<std::uint8_t> KeyDecoder::Take(std::int64_t nowMs) {
  Settle(nowMs);
  if (keys_.empty()) return std::nullopt;
  std::uint8_t k = keys_.front();
  keys_.pop_front();
  return k;
}

int KeyDecoder::PendingWaitMs(std::int64_t nowMs) const {
  if (raw_.empty()) return -1;
  std::int64_t left = rawSince_ + kEscapeWaitMs - nowMs;
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace ashtrek::linux_platform
