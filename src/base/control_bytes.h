// The control bytes the door acts on or sends, by name.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace ashtrek {

inline constexpr std::uint8_t kBell = 0x07;
inline constexpr std::uint8_t kBackspace = 0x08;
inline constexpr std::uint8_t kTab = 0x09;
inline constexpr std::uint8_t kLineFeed = 0x0A;
inline constexpr std::uint8_t kFormFeedByte = 0x0C;
inline constexpr std::uint8_t kReturn = 0x0D;
inline constexpr std::uint8_t kEndOfFileMark = 0x1A;  // Ctrl-Z: a text file ends here
inline constexpr std::uint8_t kEscape = 0x1B;

// Steps of BS blank BS ("\b \b": how the ANSI emulator erases a line)
// from rest[at] on: at moves past them and steps counts them. Runs of up to
// eighty are compared whole.
inline void TakeEraseSteps(std::string_view rest, std::size_t& at, std::size_t& steps) {
  static constexpr char kEighty[] =
      "\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b"
      "\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b"
      "\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b"
      "\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b";
  static_assert(sizeof kEighty - 1 == 3 * 80);
  for (;;) {
    const std::size_t whole = std::min<std::size_t>((rest.size() - at) / 3, 80);
    if (whole == 0) return;
    if (std::memcmp(rest.data() + at, kEighty, 3 * whole) == 0) {
      at += 3 * whole;
      steps += whole;
      if (whole < 80) return;
      continue;
    }
    while (rest.size() - at >= 3 && std::memcmp(rest.data() + at, kEighty, 3) == 0) {
      at += 3;
      ++steps;
    }
    return;
  }
}

// What follows a BS already taken: when it goes on as " \b" (the first
// step) the steps that follow are counted too. Returns how many bytes of
// rest the steps take (0: none), and the steps, the first included.
inline std::size_t EraseStepsAfterBackspace(std::string_view rest, std::size_t& steps) {
  if (rest.size() < 2 || rest[0] != ' ' || rest[1] != '\b') return 0;
  std::size_t at = 2;
  steps = 1;
  TakeEraseSteps(rest, at, steps);
  return at;
}

}  // namespace ashtrek
