// What the caller's terminal speaks, and how its line is spoken to a UTF-8
// terminal.
//
// The door writes code page 437, as a BBS terminal (SyncTERM, NetRunner)
// takes it. A UTF-8, xterm-like terminal gets the same screens through the
// translation below, made on the caller's line under the serial driver:
// bytes 80h-FFh and the control bytes a CP437 terminal draws as glyphs
// (01h-06h, 0Eh-1Fh but ESC, and 7Fh) become those glyphs in UTF-8; a form
// feed, which clears a BBS terminal and only moves an xterm down a line,
// becomes ESC [2J ESC [H; everything else (printable ASCII, escape
// sequences, CR, LF, BS, TAB, BEL, NUL, VT) goes as it is. The glyphs are
// the local screen's (cp437.h). What such a terminal types comes back as
// code page 437: a character the code page has becomes its byte, any other
// is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ashtrek::linux_platform {

enum class Charset {
  Cp437,  // every byte as the door writes it
  Utf8,   // translated both ways for a UTF-8 terminal
  Auto,   // utf-8 for a telnet caller whose terminal type is xterm-like
};

// The board's setting (ASHTREK_CHARSET): "utf-8" or "auto", in any case;
// anything else, or none, is cp437.
Charset ParseCharset(const char* value);

// A terminal type (telnet's TERMINAL-TYPE, in any case) of an xterm-like
// terminal, which speaks UTF-8: xterm and its variants, vt100, vt220,
// linux, screen, tmux, rxvt, putty, alacritty, foot, kitty (each also with
// a "-" or "." suffix), and any "*-256color".
bool SpeaksUtf8(std::string_view terminalType);

// The most bytes one byte becomes on a UTF-8 terminal's line.
inline constexpr std::size_t kLongestUtf8Form = 7;

// What the byte becomes on a UTF-8 terminal's line.
std::string_view Utf8Form(std::uint8_t byte);

// Turns bytes into their UTF-8 forms at out, which must have room for
// 8 bytes per byte; returns how many it wrote.
std::size_t ToUtf8Forms(const std::uint8_t* bytes, std::size_t n, std::uint8_t* out);

// A UTF-8 terminal's bytes as code page 437, read after read: a sequence
// cut by the end of a read is completed by the next one.
class Utf8Keys {
 public:
  // Turns n bytes into code page 437 where they stand and returns how many
  // there are now (never more than n). ASCII stays as it is; a character
  // the code page has becomes its byte; any other character, a malformed
  // sequence or a stray byte is dropped.
  std::size_t Decode(std::uint8_t* bytes, std::size_t n);

 private:
  int missing_ = 0;  // continuation bytes the character still lacks
  char32_t ch_ = 0;
  char32_t least_ = 0;  // the least character of that length (shorter forms are malformed)
};

}  // namespace ashtrek::linux_platform
