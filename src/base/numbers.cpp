/*
 * Turns numbers into texts and texts into numbers, keeping no state between calls. Writing gathers
 * the digits last to first, then appends them in reverse. Reading is one left-to-right scan into
 * 64 bits, checked after each digit, so too large a value stops it before the accumulator can
 * overflow.
 */
#include "base/numbers.h"

namespace ashtrek {

Text IntText(std::int16_t value) {
  char digits[8];
  int n = 0;
  // Widened to int first, so that -32768 can be negated.
  int v = value;
  bool negative = v < 0;
  if (negative) v = -v;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  Text out;
  if (negative) out.Append('-');
  while (n > 0) out.Append(static_cast<std::uint8_t>(digits[--n]));
  return out;
}

namespace {

int HexDigit(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::int32_t TextToInt(const Text& text, int& errorPos) {
  const std::size_t len = text.size();
  std::size_t i = 0;  // 0-based; positions reported are 1-based
  while (i < len && text[i] == ' ') ++i;
  bool negative = false;
  if (i < len && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  auto fail = [&](std::size_t at) {
    errorPos = static_cast<int>(at) + 1;
    return 0;
  };
  if (i < len && text[i] == '$') {
    ++i;
    if (i >= len) return fail(len);
    std::uint64_t value = 0;
    for (; i < len; ++i) {
      int d = HexDigit(text[i]);
      if (d < 0) return fail(i);
      value = value * 16 + static_cast<unsigned>(d);
      if (value > 0xFFFFFFFFull) return fail(i);
    }
    // Hexadecimal covers all 32 bits: $FFFFFFFF is -1.
    auto bits = static_cast<std::uint32_t>(value);
    // Unsigned negation wraps modulo 2^32: "-$1" gives FFFFFFFFh, returned as -1.
    if (negative) bits = 0u - bits;
    errorPos = 0;
    return static_cast<std::int32_t>(bits);
  }
  if (i >= len) return fail(len);
  std::int64_t value = 0;
  // The magnitude is checked before the sign is applied: "-2147483648" is accepted, while
  // "2147483648" fails at its last digit, position 10.
  const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
  for (; i < len; ++i) {
    std::uint8_t c = text[i];
    if (c < '0' || c > '9') return fail(i);
    value = value * 10 + (c - '0');
    if (value > limit) return fail(i);
  }
  errorPos = 0;
  return static_cast<std::int32_t>(negative ? -value : value);
}

}  // namespace ashtrek
