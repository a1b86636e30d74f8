#include "door/ansi_codes.h"

#include "base/numbers.h"

namespace ashtrek {

// Index 0-7: attributes off, then foreground 30-37 (ESC [0;3nm).
// Index 8-15: bold on, then foreground 30-37 (ESC [1;3nm).
void ColourCode(std::int16_t index, Text& out) {
  if (index < 0 || index > 15) return;
  const bool bold = index >= 8;
  Text code("\x1b[");
  code.Append(bold ? '1' : '0');
  code += ";3";
  code.Append(static_cast<std::uint8_t>('0' + index % 8));
  code += "m";
  out = code;
}

Text ColourCode(std::int16_t index) {
  Text out;
  ColourCode(index, out);
  return out;
}

// CUP takes the row first: ESC [ row ; column H.
Text CursorCode(std::int16_t column, std::int16_t row) {
  return Text("\x1b[") + IntText(row) + ";" + IntText(column) + "H";
}

}  // namespace ashtrek
