// The local ANSI emulator: turns the byte stream the caller receives into
// operations on the local console.
#pragma once

#include <array>
#include <cstdint>

#include "base/text.h"

namespace ashtrek {

struct AnsiState {
  bool InEscape = false;
  Text ParamText;  // at most kParamCapacity bytes
  std::int16_t Column = 0;
  std::int16_t Row = 0;
  std::int16_t SavedColumn = 0;
  std::int16_t SavedRow = 0;
  std::int16_t Foreground = 15;
  std::int16_t Background = 0;
  bool Bold = false;
};

inline constexpr std::size_t kParamCapacity = 33;
inline constexpr int kMaxParamFields = 40;

extern AnsiState Ansi;

struct ParamFieldTable {
  std::array<Text, kMaxParamFields> Fields;
  int FieldCount = 0;
};
extern ParamFieldTable ParamFields;

void AnsiReset();
void LocalAnsiWrite(const Text& text);
void LocalAnsiChar(std::uint8_t byte);
bool IsParamSeparator(std::uint8_t byte);
void SplitParams(const Text& params);

}  // namespace ashtrek
