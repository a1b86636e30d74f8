// Turns the bytes a terminal sends for its keys into the keys of a PC
// keyboard: a character, or 0 followed by the key's scan code for the keys
// without one (cursor keys, Home, End, PgUp, PgDn, Ins, Del, F1-F12).
// Enter gives 13, Backspace 8 (whether the terminal sends DEL or ^H), and
// byte 03h (Ctrl-C in raw mode) is the door's Ctrl-Break.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace ashtrek::linux_platform {

// Scan codes of the extended keys.
namespace scan {
inline constexpr std::uint8_t kShiftTab = 0x0F;
inline constexpr std::uint8_t kF1 = 0x3B;  // F1-F10 are 3Bh-44h
inline constexpr std::uint8_t kHome = 0x47, kUp = 0x48, kPgUp = 0x49;
inline constexpr std::uint8_t kLeft = 0x4B, kCentre = 0x4C, kRight = 0x4D;
inline constexpr std::uint8_t kEnd = 0x4F, kDown = 0x50, kPgDn = 0x51;
inline constexpr std::uint8_t kIns = 0x52, kDel = 0x53;
inline constexpr std::uint8_t kF11 = 0x85, kF12 = 0x86;
inline constexpr std::uint8_t kNulKey = 0x03;  // Ctrl-@ on the PC: 0 then 3
}  // namespace scan

struct KeyDecode {
  // Bytes of the input this key took; 0 when the input is the start of a
  // longer sequence that has not all arrived yet.
  std::size_t Consumed = 0;
  // The key codes (one byte, or 0 and a scan code); empty for a sequence
  // the door has no key for, which is swallowed.
  std::string Keys;
  bool Break = false;
};

// Decodes the first key of the input (which must not be empty). When
// `complete` is true no more bytes are coming for now: a lone ESC is the
// Escape key and a cut-off sequence gives up its first byte as a key. With
// `utf8` the terminal's characters are UTF-8 and each becomes its code page
// 437 byte (or nothing, when the code page has no such glyph); without it,
// bytes pass unchanged.
KeyDecode DecodeKey(std::string_view input, bool complete, bool utf8);

// A queue of keys fed with raw bytes as they come. A partial escape
// sequence waits up to kEscapeWaitMs for the rest before it counts as
// typed keys.
class KeyDecoder {
 public:
  static constexpr int kEscapeWaitMs = 50;
  // Keys beyond this many wait in no buffer: a flood is cut off.
  static constexpr std::size_t kMaxQueued = 1024;

  explicit KeyDecoder(bool utf8) : utf8_(utf8) {}

  void Feed(std::string_view bytes, std::int64_t nowMs);
  bool HasKey(std::int64_t nowMs);
  std::optional<std::uint8_t> Take(std::int64_t nowMs);
  bool BreakSeen() const { return break_; }
  // Nothing at all is waiting, not even part of a key.
  bool Empty() const { return keys_.empty() && raw_.empty(); }
  // How long until a partial sequence is decided; -1 when none is waiting.
  int PendingWaitMs(std::int64_t nowMs) const;

 private:
  void Decode(bool complete);
  void Settle(std::int64_t nowMs);

  bool utf8_;
  std::string raw_;
  std::int64_t rawSince_ = 0;
  std::deque<std::uint8_t> keys_;
  bool break_ = false;
};

}  // namespace ashtrek::linux_platform
