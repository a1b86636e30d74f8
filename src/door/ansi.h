// The local ANSI emulator: turns the byte stream the caller receives into
// operations on the local console.
#pragma once

#include <array>
#include <cstdint>

#include "base/fixed_text.h"
#include "base/text.h"

namespace ashtrek {

inline constexpr std::size_t kParamCapacity = 33;
inline constexpr int kMaxParamFields = 40;
inline constexpr std::size_t kMaxFieldLength = 80;

struct AnsiState {
  bool InEscape = false;
  FixedText<kParamCapacity> ParamText;
  std::int16_t Column = 0;
  std::int16_t Row = 0;
  std::int16_t SavedColumn = 0;
  std::int16_t SavedRow = 0;
  std::int16_t Foreground = 15;
  std::int16_t Background = 0;
  bool Bold = false;
  // The console attribute these colours give (AttrFor of the foreground,
  // bold added, and the background): set with them, compared before every
  // byte shown.
  std::uint8_t Attr = 0x0F;
};

extern AnsiState Ansi;

struct ParamFieldTable {
  std::array<FixedText<kMaxFieldLength>, kMaxParamFields> Fields;
  int FieldCount = 0;
  // Each field's number as the split read it, when the field is one to
  // nine digits; kNoNumber when the field is empty; else -1, and the
  // general conversion decides.
  std::array<std::int32_t, kMaxParamFields> Numbers{};
  static constexpr std::int32_t kNoNumber = -2;
};
extern ParamFieldTable ParamFields;

void AnsiReset();
void LocalAnsiWrite(const Text& text);
void LocalAnsiChar(std::uint8_t byte);
bool IsParamSeparator(std::uint8_t byte);
void SplitParams(std::string_view params);

}  // namespace ashtrek
