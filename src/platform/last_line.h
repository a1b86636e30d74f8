// The line the console wrote last, as it reads: kept so that a report the
// door ends with ("^C", "Runtime error ...") can be printed again on the
// terminal after the full-screen view is gone.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace ashtrek::linux_platform {

class LastLine {
 public:
  static constexpr std::size_t kLongest = 1024;

  // Bytes written at the cursor: CR goes back to the line's start, BS one
  // column left, LF ends the line; BEL shows nothing.
  void Written(std::string_view bytes);
  // The cursor was put somewhere else: what follows is a new line.
  void Moved();
  // The last line that holds anything but blanks, without trailing blanks;
  // empty when there is none. Code page 437 bytes.
  std::string Text() const;

 private:
  std::size_t EraseSteps(std::string_view rest);

  // Two lines: the one being written and the last finished one with
  // something on it. A finished line changes places with the kept one
  // rather than being copied.
  std::array<std::array<char, kLongest>, 2> lines_{};
  int current_ = 0;
  std::size_t length_ = 0;  // of the current line: as far as it was written
  std::size_t column_ = 0;
  std::size_t previousLength_ = 0;  // of the other one, trailing blanks left out
};

}  // namespace ashtrek::linux_platform
