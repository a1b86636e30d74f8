#include "platform/last_line.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/control_bytes.h"

namespace ashtrek::linux_platform {

namespace {

// What Written acts on; every other byte is a glyph.
constexpr std::uint32_t kActedOn = 1u << '\r' | 1u << '\b' | 1u << '\a' | 1u << '\n';
bool IsGlyph(char c) {
  const auto b = static_cast<std::uint8_t>(c);
  return b > '\r' || ((kActedOn >> b) & 1u) == 0;
}

}  // namespace

void LastLine::Written(std::string_view bytes) {
  char* line = lines_[static_cast<std::size_t>(current_)].data();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // A run of glyphs at once, as far as the line goes.
    std::size_t end = i;
    while (end < bytes.size() && IsGlyph(bytes[end])) ++end;
    if (end > i) {
      const std::size_t n = std::min(end - i, kLongest - column_);
      std::memcpy(line + column_, bytes.data() + i, n);
      column_ += n;
      length_ = std::max(length_, column_);
      i = end - 1;
      continue;
    }
    const char c = bytes[i];
    switch (c) {
      case '\r': column_ = 0; break;
      case '\b':
        if (column_ > 0) --column_;
        i += EraseSteps(bytes.substr(i + 1));
        break;
      case '\a': break;
      case '\n': {
        // Down one row in the same column.
        const std::size_t column = column_;
        Moved();
        line = lines_[static_cast<std::size_t>(current_)].data();
        std::fill(line, line + column, ' ');
        length_ = column_ = column;
        break;
      }
      default:
        // A line wider than the screen stays one line: printed again, it
        // wraps on the terminal as it did on the screen.
        if (column_ >= kLongest) break;
        line[column_++] = c;
        length_ = std::max(length_, column_);
        break;
    }
  }
}

// After a BS, the rest of steps of BS blank BS that follow it, at once (the
// ANSI emulator erases a line with eighty of them): each step blanks the
// column left of where it starts and ends there, and at the line's start
// blanks the first column and stays. Returns how many bytes it took.
std::size_t LastLine::EraseSteps(std::string_view rest) {
  std::size_t steps = 0;
  const std::size_t at = EraseStepsAfterBackspace(rest, steps);
  if (at == 0) return 0;
  // The BS has moved the column already: it is the first to blank.
  const std::size_t last = column_;
  const std::size_t first = last + 1 - std::min(steps, last + 1);
  char* line = lines_[static_cast<std::size_t>(current_)].data();
  std::fill(line + first, line + last + 1, ' ');
  length_ = std::max(length_, last + 1);
  column_ = first;
  return at;
}

void LastLine::Moved() {
  // The cursor moves often (every cursor sequence of a screen file): a
  // finished line with something on it becomes the kept one in place.
  const char* line = lines_[static_cast<std::size_t>(current_)].data();
  std::size_t end = length_;
  while (end > 0 && line[end - 1] == ' ') --end;
  if (end > 0) {
    previousLength_ = end;
    current_ ^= 1;
  }
  length_ = column_ = 0;
}

std::string LastLine::Text() const {
  const char* line = lines_[static_cast<std::size_t>(current_)].data();
  std::size_t end = length_;
  while (end > 0 && line[end - 1] == ' ') --end;
  if (end > 0) return std::string(line, end);
  return std::string(lines_[static_cast<std::size_t>(current_ ^ 1)].data(), previousLength_);
}

}  // namespace ashtrek::linux_platform
