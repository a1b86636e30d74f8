// The local console, keyboard and clock as the door uses them.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/text.h"
#include "machine/machine.h"

namespace ashtrek {

void ConsoleSetWindow(int x1, int y1, int x2, int y2);
void ConsoleClear();
// Callers pass the low 8 bits; outside the window (0 included) the cursor stays.
void ConsoleGoTo(std::uint8_t column, std::uint8_t row);
int ConsoleColumn();
int ConsoleRow();
void ConsoleSetForeground(std::uint8_t colour);
void ConsoleSetBackground(std::uint8_t colour);
// The foreground, then the background, with one notice to the display.
void ConsoleSetColours(std::uint8_t foreground, std::uint8_t background);
// Local screen only. A pending Ctrl-Break ends the program here.
void ConsoleWrite(const Text& text);
// The same for bytes that are already at hand (at most a text's length).
void ConsoleWriteBytes(std::string_view bytes);
// The end report just written to the console ("Runtime error ...", the
// missing drop file or driver) as one plain line for the sysop, which the
// display passes on when nobody sees the local screen.
void ConsoleReport(std::string_view line);
// After the report: where to look, for the sysop at a terminal (Display::Hint).
void ConsoleHint(std::string_view line);
// A plain line for the sysop that is no end (Display::Notice).
void ConsoleNotice(std::string_view line);
// Local screen only, every byte shown as its glyph: BEL, BS, CR and LF of
// a name from outside neither ring nor move the cursor.
void ConsoleWriteGlyphs(const Text& text);
bool ConsoleKeyWaiting();
// A pending Ctrl-Break ends the program here.
std::uint8_t ConsoleReadKey();
// Ends the program now if a Ctrl-Break is pending (or the host has a
// signal to end by), as the next console write would.
inline void ConsoleCheckBreak();
// One byte above CR (a glyph to the console), just as ConsoleWriteBytes
// would write it; inline, since screen files come one byte per text.
inline void ConsoleWriteGlyph(char glyph);

void ClockDelay(std::uint32_t milliseconds);
ClockDay ClockDate();
ClockTimeOfDay ClockTime();
// The minute of the hour of ClockTime, at less cost: every text the door
// writes asks for it.
inline int ClockMinute() { return TheMachine().TheClock->Minute(); }
// A steady count of milliseconds, for the bounds of waits.
std::int64_t ClockMonotonicMs();

// The random generator: seeded once at start-up from the clock.
void RandomSeedFromClock();
// draw(n): 0 to n - 1; draw(1) is always 0 but is still made.
int Draw(int n);

namespace console_internal {
// Ctrl-Break acts at the next console write or key read: a caret and C,
// a line end, and exit code 255.
[[noreturn]] void Break();
// Asks the host for signals and the keyboard for a break.
void AskForBreak();
}  // namespace console_internal

// Every console write and key read comes here, so the usual case (nothing
// raised, and the keyboard not due for a look) makes no call.
inline void ConsoleCheckBreak() {
  Machine& m = TheMachine();
  if (m.UnaskedChecks > 0 && ConsoleAttention == 0) {
    --m.UnaskedChecks;
    return;
  }
  console_internal::AskForBreak();
}

inline void ConsoleWriteGlyph(char glyph) {
  ConsoleCheckBreak();
  Machine& m = TheMachine();
  m.Screen.WriteGlyph(static_cast<std::uint8_t>(glyph));  // a glyph never rings
  if (m.TheDisplay) m.TheDisplay->NoteGlyph(m.Screen, glyph);
}

}  // namespace ashtrek
