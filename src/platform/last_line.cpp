#include "platform/last_line.h"

namespace ashtrek::linux_platform {
namespace {

std::string Trimmed(const std::string& s) {
  std::size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

}  // namespace

void LastLine::Written(std::string_view bytes) {
  for (char c : bytes) {
    switch (c) {
      case '\r': column_ = 0; break;
      case '\b':
        if (column_ > 0) --column_;
        break;
      case '\a': break;
      case '\n': {
        // Down one row in the same column.
        std::size_t column = column_;
        Moved();
        current_.assign(column, ' ');
        column_ = column;
        break;
      }
      default:
        // A line wider than the screen stays one line: printed again, it
        // wraps on the terminal as it did on the screen.
        if (column_ >= kLongest) break;
        if (column_ < current_.size())
          current_[column_] = c;
        else
          current_.push_back(c);
        ++column_;
        break;
    }
  }
}

void LastLine::Moved() {
  // The cursor moves often (every cursor sequence of a screen file): keep
  // the finished line without making a new string for it.
  const std::size_t end = current_.find_last_not_of(' ');
  if (end != std::string::npos) previous_.assign(current_, 0, end + 1);
  current_.clear();
  column_ = 0;
}

std::string LastLine::Text() const {
  std::string line = Trimmed(current_);
  return line.empty() ? previous_ : line;
}

}  // namespace ashtrek::linux_platform
