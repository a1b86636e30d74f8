// A text of at most N bytes held in place: appending never allocates, which
// the emulator's parameter collection relies on (it runs for every byte of
// a sequence).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ashtrek {

template <std::size_t N>
class FixedText {
 public:
  static constexpr std::size_t kCapacity = N;

  FixedText() = default;
  explicit FixedText(std::string_view s) { Assign(s); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::uint8_t operator[](std::size_t i) const { return bytes_[i]; }
  std::string_view view() const {
    return std::string_view(reinterpret_cast<const char*>(bytes_.data()), size_);
  }
  std::string str() const { return std::string(view()); }

  void Clear() { size_ = 0; }
  // For filling in place: the buffer, then how much of it is the text.
  std::uint8_t* Buffer() { return bytes_.data(); }
  void SetSize(std::size_t n) { size_ = n < N ? n : N; }
  // Bytes past the capacity are dropped.
  void Append(std::uint8_t b) {
    if (size_ < N) bytes_[size_++] = b;
  }
  void Append(std::string_view s) {
    for (char c : s) {
      if (size_ == N) return;
      bytes_[size_++] = static_cast<std::uint8_t>(c);
    }
  }
  void Assign(std::string_view s) {
    AssignWith(s, [](std::uint8_t b) { return b; });
  }
  // The bytes of s, each passed through f; past the capacity dropped.
  template <typename F>
  void AssignWith(std::string_view s, F f) {
    const std::size_t n = s.size() < N ? s.size() : N;
    std::uint8_t* out = bytes_.data();
    for (std::size_t i = 0; i < n; ++i) out[i] = f(static_cast<std::uint8_t>(s[i]));
    size_ = n;
  }

  friend bool operator==(const FixedText& a, const FixedText& b) { return a.view() == b.view(); }
  friend bool operator==(const FixedText& a, std::string_view b) { return a.view() == b; }

 private:
  std::size_t size_ = 0;
  std::array<std::uint8_t, N> bytes_{};
};

}  // namespace ashtrek
