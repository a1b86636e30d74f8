// The control bytes the door acts on or sends, by name.
#pragma once

#include <cstdint>

namespace ashtrek {

inline constexpr std::uint8_t kBell = 0x07;
inline constexpr std::uint8_t kBackspace = 0x08;
inline constexpr std::uint8_t kTab = 0x09;
inline constexpr std::uint8_t kLineFeed = 0x0A;
inline constexpr std::uint8_t kFormFeedByte = 0x0C;
inline constexpr std::uint8_t kReturn = 0x0D;
inline constexpr std::uint8_t kEndOfFileMark = 0x1A;  // Ctrl-Z: a text file ends here
inline constexpr std::uint8_t kEscape = 0x1B;

}  // namespace ashtrek
