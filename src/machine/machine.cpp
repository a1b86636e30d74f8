#include "machine/machine.h"

#include <cstdlib>

namespace ashtrek {

Machine MachineRecord;
volatile std::sig_atomic_t ConsoleAttention = 0;

void Display::NoteWrittenNow(const ConsoleScreen& screen, std::string_view bytes) {
  FlushWritten(screen);
  Written(screen, bytes);
}

void Display::WrittenAndMoved(const ConsoleScreen& screen, std::string_view bytes, const std::uint16_t* moves,
                              std::size_t count) {
  std::size_t from = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (moves[i] > from) Written(screen, bytes.substr(from, moves[i] - from));
    from = moves[i];
    Changed(screen);
  }
  if (bytes.size() > from) Written(screen, bytes.substr(from));
}

void Display::NoteGlyphNow(const ConsoleScreen& screen, char glyph) {
  NoteWrittenNow(screen, std::string_view(&glyph, 1));
}

void WaitForInput(bool withLine, int timeoutMs) {
  Machine& m = TheMachine();
  int lineFd = -1, timeout = timeoutMs;
  bool sent = true;
  if (withLine && m.TheDriver) {
    // Output the line has not taken yet is given a second at most; then the
    // wait goes back to its caller, which looks at the line, the keys and
    // its own limits again before it waits once more.
    sent = m.TheDriver->Flush(timeout >= 0 && timeout < kSendSliceMs ? timeout : kSendSliceMs);
    lineFd = m.TheDriver->WaitFd();
    const int lineTimeout = m.TheDriver->WaitTimeoutMs();
    if (lineTimeout >= 0 && (timeout < 0 || lineTimeout < timeout)) timeout = lineTimeout;
  }
  if (m.TheDisplay) {
    m.TheDisplay->FlushWritten(m.Screen);
    m.TheDisplay->Present(m.Screen);
  }
  if (!sent) return m.TheHost->CheckSignals();
  m.TheHost->Idle(m.TheKeyboard ? m.TheKeyboard->WaitFd() : -1, lineFd, timeout);
}

void EndProgram(int code) {
  Machine& m = TheMachine();
  // The line has a few seconds to take what is left, unless it has taken
  // nothing for as long already: a caller who reads nothing does not hold
  // the end.
  if (m.TheDriver) m.TheDriver->Flush(m.TheDriver->StalledMs() >= kEndFlushMs ? 0 : kEndFlushMs);
  if (m.TheDisplay) {
    m.TheDisplay->FlushWritten(m.Screen);
    m.TheDisplay->Present(m.Screen);
  }
  m.TheHost->Exit(code);
  std::abort();  // a host's Exit does not return
}

}  // namespace ashtrek
