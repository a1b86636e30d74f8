// Texts: length-counted byte strings of at most 255 bytes in code page 437.
// Anything built longer is cut at 255 bytes, the way every text of the door
// behaves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ashtrek {

class Text {
 public:
  static constexpr std::size_t kMax = 255;

  Text() = default;
  Text(std::string_view s) : s_(s.substr(0, kMax)) {}
  Text(const char* s) : Text(std::string_view(s)) {}
  Text(const std::string& s) : Text(std::string_view(s)) {}

  // A text of one byte.
  static Text Char(std::uint8_t b) {
    Text t;
    t.s_.push_back(static_cast<char>(b));
    return t;
  }

  std::size_t size() const { return s_.size(); }
  bool empty() const { return s_.empty(); }
  // The byte at 0-based index i.
  std::uint8_t operator[](std::size_t i) const { return static_cast<std::uint8_t>(s_[i]); }
  const std::string& str() const { return s_; }
  std::string_view view() const { return s_; }
  operator std::string_view() const { return s_; }

  Text& operator+=(std::string_view more) {
    if (s_.size() < kMax) s_.append(more.substr(0, kMax - s_.size()));
    return *this;
  }
  Text& operator+=(const Text& more) { return *this += more.view(); }
  Text& operator+=(const char* more) { return *this += std::string_view(more); }
  Text& Append(std::uint8_t b) {
    if (s_.size() < kMax) s_.push_back(static_cast<char>(b));
    return *this;
  }

  friend Text operator+(Text a, std::string_view b) { return a += b; }
  friend Text operator+(Text a, const Text& b) { return a += b.view(); }
  friend Text operator+(Text a, const char* b) { return a += b; }
  friend bool operator==(const Text& a, const Text& b) { return a.s_ == b.s_; }
  friend bool operator==(const Text& a, std::string_view b) { return a.s_ == b; }
  friend bool operator==(const Text& a, const char* b) { return a.s_ == b; }

 private:
  std::string s_;
};

// Upper-casing is ASCII only: a to z become A to Z, every other byte stays.
inline std::uint8_t UpCase(std::uint8_t b) { return (b >= 'a' && b <= 'z') ? b - 32 : b; }

// The two are the same bytes but for the case of their letters (as
// UpCase: ASCII only).
inline bool SameInAnyCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (UpCase(static_cast<std::uint8_t>(a[i])) != UpCase(static_cast<std::uint8_t>(b[i]))) return false;
  return true;
}
// The text begins with the prefix, in any case.
inline bool StartsInAnyCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameInAnyCase(text.substr(0, prefix.size()), prefix);
}
// The text ends with the suffix, in any case.
inline bool EndsInAnyCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && SameInAnyCase(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace ashtrek
