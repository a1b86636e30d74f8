// The caller's end of a door's line: a pseudo-terminal pair whose slave is
// handed to the door (its path through ASHTREK_COM<n>, or the descriptor as
// the door's standard streams) and whose master is the caller's terminal.
//
// What arrives on the master is shown on a screen of its own through
// libvterm, the way a bulletin-board caller's ANSI terminal shows it: bytes
// 80h-FFh are code page 437 glyphs, and a form feed or an ESC [ 2 J clears
// the screen and homes the cursor. The terminal does not answer the door's
// questions (a cursor-position report would arrive as typed keys). Every
// byte received is kept as it came.
#pragma once

#ifdef ASHTREK_HAVE_VTERM

#include <termios.h>

#include <functional>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace ashtrek::test {

class CallerLine {
 public:
  explicit CallerLine(int columns = 80, int rows = 25);
  ~CallerLine();
  CallerLine(const CallerLine&) = delete;
  CallerLine& operator=(const CallerLine&) = delete;

  bool Ready() const { return master_ >= 0 && slave_ >= 0 && !path_.empty(); }
  // The door's side: the device's path, and the test's own descriptor of it
  // (close-on-exec; kept open so its modes can be read at any time).
  const std::string& DevicePath() const { return path_; }
  int DeviceFd() const { return slave_; }

  // The caller types bytes.
  void Send(std::string_view bytes);
  // The caller hangs up: the master is closed, the door's side hangs up.
  void HangUp();
  bool HungUp() const { return master_ < 0; }

  // Reads what the door sent, waiting up to timeoutMs for the first of it.
  void Pump(int timeoutMs = 0);
  bool WaitFor(const std::function<bool()>& condition, int timeoutMs);
  bool WaitForText(std::string_view utf8, int timeoutMs);
  bool WaitForRow(int row, std::string_view utf8, int timeoutMs);

  // A screen row (1-based) as UTF-8, trailing blanks left out.
  std::string Row(int row) const;
  std::string ScreenText() const;
  int CursorColumn() const;  // 1-based
  int CursorRow() const;
  // The line's modes as the door's side has them now.
  termios Modes() const;
  // Every byte received, unchanged.
  const std::string& Received() const { return received_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int rows_ = 25, columns_ = 80;
  std::string received_;
  int clearMatched_ = 0;  // bytes of a screen-clearing sequence seen so far
};

}  // namespace ashtrek::test

#endif  // ASHTREK_HAVE_VTERM
