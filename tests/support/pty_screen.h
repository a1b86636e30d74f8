// The test's end of a pseudo-terminal pair, shown on a screen of its own
// through libvterm: the test types bytes on the master, and what the other
// side writes is read from it, kept as it came and shown the way a terminal
// emulator shows it, row by row as UTF-8 text with each cell's colours.
//
// Both ends are close-on-exec (neither may leak into a program started
// later); the master does not block. The test keeps the slave open, so the
// line's modes can be read at any time.
#pragma once

#ifdef ASHTREK_HAVE_VTERM

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace ashtrek::test {

// One cell as the terminal shows it. Colours are palette indices (0-255),
// -1 for the terminal's default colour.
struct ScreenCell {
  std::string Text;  // UTF-8; a blank cell is a space
  int Foreground = -1;
  int Background = -1;
  bool Bold = false;
  bool Blink = false;
  bool Reverse = false;
};

struct ScreenOptions {
  int Columns = 80;
  int Rows = 25;
  // The terminal answers the other side's questions (a cursor-position
  // report and the like) as typed bytes; otherwise its answers are dropped.
  bool Answers = false;
  bool AltScreen = false;  // the alternate screen is there to switch to
  // The test's end of a line that is no terminal (a socket): the screen
  // reads and types there instead of on a pseudo-terminal's master, and
  // closes it at the end. There is no slave and no modes.
  int Fd = -1;
};

class PtyScreen {
 public:
  explicit PtyScreen(ScreenOptions options = {});
  virtual ~PtyScreen();
  PtyScreen(const PtyScreen&) = delete;
  PtyScreen& operator=(const PtyScreen&) = delete;

  // Types bytes on the master (taking the other side's output meanwhile
  // when it is not reading).
  void Send(std::string_view bytes);

  // The terminal's window changes its size: the screen is resized and the
  // other side told (SIGWINCH to the terminal's foreground process group).
  void Resize(int columns, int rows);

  // Floods the other side for ms milliseconds: writes of `chunk` bytes
  // (`unit` repeated) as fast as it takes them, its output taken
  // meanwhile. Returns how many bytes it took.
  std::size_t Flood(std::string_view unit, std::size_t chunk, int ms);
  // Reads what the other side wrote, waiting up to timeoutMs for the first
  // of it.
  void Pump(int timeoutMs = 0);
  // Pumps until the condition holds (true) or the time is over (false).
  bool WaitFor(const std::function<bool()>& condition, int timeoutMs);
  bool WaitForText(std::string_view utf8, int timeoutMs);
  bool WaitForRow(int row, std::string_view utf8, int timeoutMs);

  // A screen row (1-based) as UTF-8, trailing blanks left out.
  std::string Row(int row) const;
  // Every row, one per line.
  std::string ScreenText() const;
  ScreenCell Cell(int column, int row) const;
  int CursorColumn() const;  // 1-based
  int CursorRow() const;
  bool CursorVisible() const { return cursorVisible_; }
  bool AltScreen() const { return altScreen_; }
  // The pen the terminal would write the next character with is the
  // default one (no colour, no bold, no blink, no reverse).
  bool PenIsDefault() const;
  // The line's modes as the slave side has them now.
  termios Modes() const;
  // Every byte received, unchanged.
  const std::string& Received() const { return received_; }

 protected:
  bool Open() const { return master_ >= 0 && slave_ >= 0; }
  int MasterFd() const { return master_; }
  int SlaveFd() const { return slave_; }
  const std::string& SlavePath() const { return slavePath_; }
  // Closes the master: the slave side hangs up.
  void CloseMaster();
  // What the terminal is given to show for bytes received (as they came,
  // unless a subclass shows them otherwise).
  virtual std::string Shown(const char* bytes, std::size_t len);

 private:
  static int OnProp(int prop, void* value, void* user);
  static void OnOutput(const char* bytes, std::size_t len, void* user);

  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int rows_ = 25, columns_ = 80;
  bool answers_ = false;
  bool cursorVisible_ = true;
  bool altScreen_ = false;
  std::string received_;
};

// Appends a code point as UTF-8.
void AppendUtf8(std::string& out, std::uint32_t ch);

}  // namespace ashtrek::test

#endif  // ASHTREK_HAVE_VTERM
