#include "machine/console.h"

#include <algorithm>
#include <chrono>
#include <climits>

#include "base/exit_codes.h"

namespace ashtrek {
namespace {

ConsoleScreen& Screen() { return TheMachine().Screen; }

// Before the model changes otherwise than by writing: a display that
// batches its notices of writes has them first, with the cursor where the
// writes left it.
void BeforeChange() {
  Machine& m = TheMachine();
  if (m.TheDisplay) m.TheDisplay->FlushWritten(m.Screen);
}

void Changed() {
  Machine& m = TheMachine();
  if (m.TheDisplay && m.TheDisplay->Notices() != DisplayNotices::None) m.TheDisplay->Changed(m.Screen);
}

// The colours for what is written next: no cell changes, so a display that
// batches (it shows the cells) is not told.
template <typename Set>
void SetColours(Set set) {
  Machine& m = TheMachine();
  const bool told = m.TheDisplay && m.TheDisplay->Notices() == DisplayNotices::Each;
  set(m.Screen);
  if (told) m.TheDisplay->Changed(m.Screen);
}

[[gnu::noinline]] void Bells(Machine& m, int bells) {
  m.TheDisplay->FlushWritten(m.Screen);
  for (; bells > 0; --bells) m.TheDisplay->Bell();
}

[[gnu::always_inline]] inline void Put(std::string_view bytes) {
  Machine& m = TheMachine();
  int bells = m.Screen.Write(bytes);
  if (!m.TheDisplay) return;
  m.TheDisplay->NoteWritten(m.Screen, bytes);
  if (bells > 0) Bells(m, bells);
}

}  // namespace

[[noreturn, gnu::noinline]] void console_internal::Break() {
  Put("^C\r\n");
  EndProgram(kExitBreak);
}

[[gnu::noinline]] void console_internal::AskForBreak() {
  Machine& m = TheMachine();
  // Lowered before asking: whatever is raised from here on is asked next time.
  ConsoleAttention = 0;
  m.UnaskedChecks = 0;
  if (m.TheHost) m.TheHost->CheckSignals();
  if (!m.TheKeyboard) return;
  if (m.TheKeyboard->BreakPending()) Break();
  m.UnaskedChecks = m.TheKeyboard->ChecksBetweenLooks();
}

void ConsoleSetWindow(int x1, int y1, int x2, int y2) {
  BeforeChange();
  Screen().SetWindow(x1, y1, x2, y2);
  Changed();
}

void ConsoleClear() {
  BeforeChange();
  Screen().Clear();
  Changed();
}

void ConsoleGoTo(std::uint8_t column, std::uint8_t row) {
  Machine& m = TheMachine();
  // A display that batches has the move with the bytes; a go-to that
  // leaves the cursor where it was changes nothing it shows.
  if (m.TheDisplay && m.TheDisplay->Notices() == DisplayNotices::Batched) {
    const int x = m.Screen.CursorX(), y = m.Screen.CursorY();
    m.Screen.GoTo(column, row);
    if (m.Screen.CursorX() != x || m.Screen.CursorY() != y) m.TheDisplay->NoteMoved(m.Screen);
    return;
  }
  BeforeChange();
  Screen().GoTo(column, row);
  Changed();
}

int ConsoleColumn() { return Screen().Column(); }
int ConsoleRow() { return Screen().Row(); }

void ConsoleSetForeground(std::uint8_t colour) {
  SetColours([colour](ConsoleScreen& s) { s.SetForeground(colour); });
}

void ConsoleSetBackground(std::uint8_t colour) {
  SetColours([colour](ConsoleScreen& s) { s.SetBackground(colour); });
}

void ConsoleSetColours(std::uint8_t foreground, std::uint8_t background) {
  SetColours([foreground, background](ConsoleScreen& s) {
    s.SetForeground(foreground);
    s.SetBackground(background);
  });
}

void ConsoleWrite(const Text& text) { ConsoleWriteBytes(text.view()); }

void ConsoleWriteBytes(std::string_view bytes) {
  ConsoleCheckBreak();
  // Bytes beyond a text's length are dropped, not written in a second piece.
  if (bytes.size() > Text::kMax) bytes = bytes.substr(0, Text::kMax);
  Put(bytes);
}

void ConsoleReport(std::string_view line) {
  Machine& m = TheMachine();
  BeforeChange();
  if (m.TheDisplay) m.TheDisplay->Report(line);
}

void ConsoleHint(std::string_view line) {
  Machine& m = TheMachine();
  if (m.TheDisplay) m.TheDisplay->Hint(line);
}

void ConsoleNotice(std::string_view line) {
  Machine& m = TheMachine();
  if (m.TheDisplay) m.TheDisplay->Notice(line);
}

void ConsoleWriteGlyphs(const Text& text) {
  ConsoleCheckBreak();
  BeforeChange();
  Screen().WriteGlyphs(text.view());
  Changed();
}

// A pending break counts as a key, so a caller that polls goes on to ConsoleReadKey, where the
// break takes effect.
bool ConsoleKeyWaiting() {
  Keyboard* k = TheMachine().TheKeyboard;
  return k && (k->BreakPending() || k->KeyWaiting());
}

std::uint8_t ConsoleReadKey() {
  ConsoleCheckBreak();
  Keyboard* k = TheMachine().TheKeyboard;
  std::uint8_t key = k->ReadKey();
  ConsoleCheckBreak();  // a break that came while waiting
  return key;
}

void ClockDelay(std::uint32_t milliseconds) {
  Machine& m = TheMachine();
  if (milliseconds == 0) return;
  // What waits for the line goes out during the pause, as far as the line
  // takes it; a line that takes nothing makes the pause no longer.
  const std::int64_t startUs = m.TheClock->MonotonicUs();
  if (m.TheDriver) m.TheDriver->Flush(static_cast<int>(std::min<std::uint32_t>(milliseconds, INT_MAX)));
  if (m.TheDisplay) {
    m.TheDisplay->FlushWritten(m.Screen);
    m.TheDisplay->Present(m.Screen);
  }
  // What is left, rounded up: the pause never ends short of its time.
  const std::int64_t leftUs = std::int64_t{milliseconds} * 1000 - (m.TheClock->MonotonicUs() - startUs);
  if (leftUs > 0) m.TheClock->Delay(static_cast<std::uint32_t>((leftUs + 999) / 1000));
  if (m.TheHost) m.TheHost->CheckSignals();
}

ClockDay ClockDate() { return TheMachine().TheClock->Today(); }
ClockTimeOfDay ClockTime() { return TheMachine().TheClock->TimeOfDay(); }
std::int64_t ClockMonotonicMs() { return TheMachine().TheClock->MonotonicMs(); }

// Packs date and time into one number, each factor larger than the part added after it, so
// different hundredths of a second give different values: 12 seconds and 34 hundredths add 1234,
// below the 6000 of a minute. The steady clock's ticks are mixed in so that two starts within the
// same hundredth can still differ.
void RandomSeedFromClock() {
  ClockTimeOfDay t = ClockTime();
  ClockDay d = ClockDate();
  auto ticks = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::uint64_t seed =
      ((((static_cast<std::uint64_t>(d.Year) * 13 + d.Month) * 32 + d.Day) * 24 + t.Hour) * 60 + t.Minute) *
          6000 +
      t.Second * 100 + t.Hundredths;
  TheMachine().TheRandom->Seed(seed ^ (ticks << 1));
}

int Draw(int n) { return TheMachine().TheRandom->Draw(n); }

}  // namespace ashtrek
