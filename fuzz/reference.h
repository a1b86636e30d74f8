// Independent reference versions of the number conversion and the word
// split, written another way than the door's own: they work on whole runs of
// the text (find, compare, strtoull) where the door walks it byte by byte.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace ashtrek::reference {

struct Converted {
  std::int32_t Value = 0;
  int ErrorPos = 0;  // 1-based, 0 when the text is a number
};

inline bool IsDecimal(char c) { return c >= '0' && c <= '9'; }
inline bool IsHex(char c) { return IsDecimal(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The rules: blanks (20h) are skipped; an optional sign; "$" and hex digits
// or decimal digits to the end of the text. A missing number is an error
// just behind the text; any other character is an error at its place; a
// number that leaves the range is an error at the digit where the digits
// read so far first leave it (for hex, more than 32 bits).
inline Converted TextToInt(std::string_view t) {
  const std::size_t n = t.size();
  auto error = [](std::size_t zeroBased) { return Converted{0, static_cast<int>(zeroBased) + 1}; };

  std::size_t i = t.find_first_not_of(' ');
  if (i == std::string_view::npos) return error(n);
  const bool negative = t[i] == '-';
  if (t[i] == '+' || t[i] == '-') ++i;
  const bool hex = i < n && t[i] == '$';
  if (hex) ++i;
  if (i == n) return error(n);

  std::size_t end = i;
  while (end < n && (hex ? IsHex(t[end]) : IsDecimal(t[end]))) ++end;
  const std::string_view run = t.substr(i, end - i);
  std::size_t lead = run.find_first_not_of('0');
  if (lead == std::string_view::npos) lead = run.size();
  const std::string_view significant = run.substr(lead);

  // Where the value leaves the range, measured in significant digits.
  std::size_t overflowDigit = std::string_view::npos;  // 0-based within `significant`
  if (hex) {
    if (significant.size() > 8) overflowDigit = 8;
  } else {
    const std::string_view limit = negative ? "2147483648" : "2147483647";
    if (significant.size() >= 10 && significant.substr(0, 10) > limit)
      overflowDigit = 9;
    else if (significant.size() > 10)
      overflowDigit = 10;
  }
  if (overflowDigit != std::string_view::npos) return error(i + lead + overflowDigit);
  if (end != n) return error(end);

  const std::string digits(significant.empty() ? std::string_view("0") : significant);
  const unsigned long long magnitude = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
  if (hex) {
    std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
    if (negative) bits = ~bits + 1u;
    return Converted{static_cast<std::int32_t>(bits), 0};
  }
  const long long signedValue =
      negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
  return Converted{static_cast<std::int32_t>(signedValue), 0};
}

// Word n (from 1) of a text split at runs of blanks and tabs, by the door's
// rule: the word is returned when a delimiter follows it; otherwise (fewer
// words, the word ends the text, n below 1) the part of the text after its
// last delimiter, except that n = 0 finds the empty word at a leading
// delimiter.
inline std::string GetWord(std::string_view t, int n) {
  constexpr std::string_view kDelimiters(" \t", 2);
  if (t.empty()) return std::string();
  const std::size_t last = t.find_last_of(kDelimiters);
  const std::string trailing(last == std::string_view::npos ? t : t.substr(last + 1));
  if (n == 0) return kDelimiters.find(t.front()) != std::string_view::npos ? std::string() : trailing;
  if (n < 0) return trailing;
  int k = 0;
  for (std::size_t pos = t.find_first_not_of(kDelimiters); pos != std::string_view::npos;
       pos = t.find_first_not_of(kDelimiters, pos)) {
    const std::size_t end = t.find_first_of(kDelimiters, pos);
    if (end == std::string_view::npos) break;  // the text ends in this word
    if (++k == n) return std::string(t.substr(pos, end - pos));
    pos = end;
  }
  return trailing;
}

}  // namespace ashtrek::reference
