// Code page 437, the PC's character set, in Unicode: every byte the door
// shows has its glyph, the control range included (01h is a smiling face,
// 1Bh a left arrow, F9h the small bullet).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ashtrek::linux_platform {

// The glyph of a byte. 00h shows as a space and FFh as a no-break space.
char32_t Cp437ToUnicode(std::uint8_t byte);

// The byte whose glyph is this character, if any (typed characters come in
// as Unicode). Characters below 80h are their own bytes.
std::optional<std::uint8_t> UnicodeToCp437(char32_t ch);

// Appends the UTF-8 form of a character.
void AppendUtf8(std::string& out, char32_t ch);

// The glyphs of the bytes, in UTF-8. For a terminal's line output
// (forTerminal) CR, LF and BS stay themselves so the terminal acts on them,
// and BEL is left out (the bell is rung on its own).
std::string Cp437ToUtf8(std::string_view bytes, bool forTerminal = false);

}  // namespace ashtrek::linux_platform
