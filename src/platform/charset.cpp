#include "platform/charset.h"

#include <array>
#include <cstring>
#include <string>

#include "base/control_bytes.h"
#include "base/text.h"
#include "platform/cp437.h"

namespace ashtrek::linux_platform {
namespace {

// The control bytes a CP437 terminal draws as glyphs rather than acts on.
bool DrawnAsGlyph(std::uint8_t b) {
  return (b >= 0x01 && b <= 0x06) || (b >= 0x0E && b <= 0x1F && b != kEscape) || b == 0x7F;
}

// Each byte's UTF-8 form, padded to eight bytes so that a form is copied
// whole without looking at its length.
struct Forms {
  std::array<std::array<std::uint8_t, 8>, 256> Bytes{};
  std::array<std::uint8_t, 256> Length{};

  Forms() {
    for (int b = 0; b < 256; ++b) {
      const auto byte = static_cast<std::uint8_t>(b);
      std::string form;
      if (byte == kFormFeedByte)
        form = "\x1b[2J\x1b[H";  // clear the screen and home the cursor
      else if (byte >= 0x80 || DrawnAsGlyph(byte))
        AppendUtf8(form, Cp437ToUnicode(byte));
      else
        form.push_back(static_cast<char>(byte));
      std::memcpy(Bytes[b].data(), form.data(), form.size());
      Length[b] = static_cast<std::uint8_t>(form.size());
    }
  }
};

const Forms& TheForms() {
  static const Forms forms;
  return forms;
}

}  // namespace

Charset ParseCharset(const char* value) {
  if (!value) return Charset::Cp437;
  if (SameInAnyCase(value, "utf-8")) return Charset::Utf8;
  if (SameInAnyCase(value, "auto")) return Charset::Auto;
  return Charset::Cp437;
}

bool SpeaksUtf8(std::string_view type) {
  static constexpr std::string_view kFamilies[] = {"xterm", "vt100", "vt220",     "linux", "screen", "tmux",
                                                   "rxvt",  "putty", "alacritty", "foot",  "kitty"};
  static constexpr std::string_view k256 = "-256color";
  if (type.size() > k256.size() && EndsInAnyCase(type, k256)) return true;
  for (std::string_view family : kFamilies) {
    if (!StartsInAnyCase(type, family)) continue;
    if (type.size() == family.size() || type[family.size()] == '-' || type[family.size()] == '.') return true;
  }
  return false;
}

std::string_view Utf8Form(std::uint8_t byte) {
  const Forms& forms = TheForms();
  return {reinterpret_cast<const char*>(forms.Bytes[byte].data()), forms.Length[byte]};
}

std::size_t ToUtf8Forms(const std::uint8_t* bytes, std::size_t n, std::uint8_t* out) {
  const Forms& forms = TheForms();
  std::uint8_t* at = out;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = bytes[i];
    std::memcpy(at, forms.Bytes[b].data(), 8);
    at += forms.Length[b];
  }
  return static_cast<std::size_t>(at - out);
}

std::size_t Utf8Keys::Decode(std::uint8_t* bytes, std::size_t n) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = bytes[i];
    if (missing_ > 0) {
      if ((b & 0xC0) == 0x80) {
        ch_ = ch_ << 6 | (b & 0x3F);
        if (--missing_ == 0 && ch_ >= least_ && ch_ <= 0x10FFFF && !(ch_ >= 0xD800 && ch_ <= 0xDFFF))
          if (const auto byte = UnicodeToCp437(ch_)) bytes[kept++] = *byte;
        continue;
      }
      missing_ = 0;  // cut short: the character is dropped, this byte stands on its own
    }
    if (b < 0x80) {
      bytes[kept++] = b;
    } else if (b >= 0xC2 && b <= 0xDF) {
      missing_ = 1, ch_ = b & 0x1F, least_ = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      missing_ = 2, ch_ = b & 0x0F, least_ = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      missing_ = 3, ch_ = b & 0x07, least_ = 0x10000;
    }
    // else a stray continuation byte or one that never starts a character
  }
  return kept;
}

}  // namespace ashtrek::linux_platform
