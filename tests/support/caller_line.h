// The caller's end of a door's line: a pseudo-terminal pair whose slave is
// handed to the door (its path through ASHTREK_COM<n>, or the descriptor as
// the door's standard streams) and whose master is the caller's terminal.
//
// What arrives on the master is shown on a screen of its own through
// libvterm, the way a bulletin-board caller's ANSI terminal shows it: bytes
// 80h-FFh and the control bytes such a terminal draws (01h-06h, 0Eh-1Fh
// but ESC, 7Fh) are code page 437 glyphs, and a form feed or an ESC [ 2 J
// clears the screen and homes the cursor. An xterm-like caller's terminal
// shows the glyphs of 80h-FFh (turned into its own character set), but its
// ESC [ 2 J leaves the cursor where it was and a form feed is a line feed.
// A UTF-8 terminal is xterm-like and takes the bytes as UTF-8. The
// terminal does not answer the door's questions (a cursor-position report
// would arrive as typed keys). Every byte received is kept as it came.
#pragma once

#ifdef ASHTREK_HAVE_VTERM

#include <cstddef>
#include <string>

#include "support/pty_screen.h"

namespace ashtrek::test {

enum class CallerTerminal { Bbs, XtermLike, Utf8 };

class CallerLine : public PtyScreen {
 public:
  explicit CallerLine(int columns = 80, int rows = 25, CallerTerminal kind = CallerTerminal::Bbs);
  explicit CallerLine(ScreenOptions options, CallerTerminal kind = CallerTerminal::Bbs);
  CallerLine(const CallerLine&) = delete;
  CallerLine& operator=(const CallerLine&) = delete;

  bool Ready() const { return Open() && !SlavePath().empty(); }
  // The door's side: the device's path, and the test's own descriptor of it
  // (close-on-exec; kept open so its modes can be read at any time).
  const std::string& DevicePath() const { return SlavePath(); }
  int DeviceFd() const { return SlaveFd(); }

  // The caller types bytes (Send), reads what the door sent (Pump, WaitFor,
  // WaitForText, WaitForRow) and its screen (Row, ScreenText, CursorColumn,
  // CursorRow); Modes are the line's as the door's side has them now, and
  // Received every byte received, unchanged.

  // The caller hangs up: the master is closed, the door's side hangs up.
  void HangUp() { CloseMaster(); }
  bool HungUp() const { return MasterFd() < 0; }

 protected:
  std::string Shown(const char* bytes, std::size_t len) override;

 private:
  CallerTerminal kind_;
  int clearMatched_ = 0;  // bytes of a screen-clearing sequence seen so far
};

}  // namespace ashtrek::test

#endif  // ASHTREK_HAVE_VTERM
