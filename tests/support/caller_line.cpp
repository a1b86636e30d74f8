#include "support/caller_line.h"

#ifdef ASHTREK_HAVE_VTERM

#include <cstdint>

namespace ashtrek::test {
namespace {

// Code page 437, bytes 80h-FFh. Kept apart from the door's own table on
// purpose: the caller's terminal is an independent oracle of what the glyphs are.
constexpr char32_t kHighGlyphs[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The glyphs a BBS terminal draws for the control bytes it does not act
// on (01h-06h, 0Eh-1Fh but ESC, 7Fh); 0 for those it acts on or skips.
constexpr char32_t kLowGlyphs[32] = {
    0,      0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0,       // 00
    0,      0,      0,      0,      0,      0,      0x266B, 0x263C,  //
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0,      0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr char32_t kHouse = 0x2302;  // 7Fh

// What a caller's ANSI terminal makes of the bytes, as input for libvterm.
// A BBS terminal, like the PC's ANSI driver, homes the cursor when it
// clears the screen, by a form feed or by ESC [ 2 J (matched across reads
// in *clearMatched); an xterm-like one does as libvterm itself does, and a
// UTF-8 one is libvterm itself.
std::string AsCallerTerminal(const char* bytes, std::size_t len, CallerTerminal kind, int* clearMatched) {
  static constexpr char kClear[] = "\x1b[2J";
  if (kind == CallerTerminal::Utf8) return std::string(bytes, len);
  std::string out;
  out.reserve(len + len / 2);
  for (std::size_t i = 0; i < len; ++i) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    if (b >= 0x80)
      AppendUtf8(out, kHighGlyphs[b - 0x80]);
    else if (kind == CallerTerminal::Bbs && b < 0x20 && kLowGlyphs[b] != 0)
      AppendUtf8(out, kLowGlyphs[b]);
    else if (kind == CallerTerminal::Bbs && b == 0x7F)
      AppendUtf8(out, kHouse);
    else if (b == 0x0C && kind == CallerTerminal::Bbs)
      out += "\x1b[2J\x1b[H";
    else
      out.push_back(static_cast<char>(b));
    if (kind != CallerTerminal::Bbs) continue;
    if (b == static_cast<std::uint8_t>(kClear[*clearMatched]))
      ++*clearMatched;
    else
      *clearMatched = b == 0x1B ? 1 : 0;
    if (*clearMatched == 4) {
      out += "\x1b[H";
      *clearMatched = 0;
    }
  }
  return out;
}

}  // namespace

CallerLine::CallerLine(int columns, int rows, CallerTerminal kind)
    : PtyScreen({.Columns = columns, .Rows = rows}), kind_(kind) {}

CallerLine::CallerLine(ScreenOptions options, CallerTerminal kind) : PtyScreen(options), kind_(kind) {}

std::string CallerLine::Shown(const char* bytes, std::size_t len) {
  return AsCallerTerminal(bytes, len, kind_, &clearMatched_);
}

}  // namespace ashtrek::test

#endif  // ASHTREK_HAVE_VTERM
