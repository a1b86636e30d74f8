// A program on a pseudo-terminal of its own, the way a sysop runs it from a
// terminal window: the test types keys, reads the screen as a terminal
// emulator (libvterm) shows it, row by row as UTF-8 text with each cell's
// colours, and collects the exit status.
//
// The child gets a new session whose controlling terminal is the pty, a
// working directory, TERM (xterm-256color unless told otherwise), a UTF-8
// character type and default signal dispositions. The test keeps its own
// descriptor of the terminal's slave side, so its modes can still be read
// after the program has ended.
#pragma once

#ifdef ASHTREK_HAVE_VTERM

#include <sys/types.h>
#include <termios.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace ashtrek::test {

struct PtyOptions {
  std::vector<std::string> Args;  // argv[1...]
  std::filesystem::path WorkDir;  // empty: the test's own
  // Set in the child's environment after the defaults (an empty value is
  // kept as empty); Unset removes a variable.
  std::vector<std::pair<std::string, std::string>> Env;
  std::vector<std::string> Unset;
  std::string Term = "xterm-256color";
  int Columns = 80;
  int Rows = 25;
};

struct ExitStatus {
  bool Exited = false;  // ended by exit(): Code holds the code
  int Code = -1;
  int Signal = 0;  // ended by a signal: its number
};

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

class PtySession {
 public:
  // Starts the program (a path) with the options' arguments.
  PtySession(const std::string& program, PtyOptions options = {});
  // Runs body in a forked child on the terminal; what it returns is the
  // child's exit code.
  PtySession(const std::function<int()>& body, PtyOptions options = {});
  // Kills the child if it still runs.
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }

  // Types bytes on the terminal's keyboard.
  void Send(std::string_view bytes);
  void Kill(int signal);

  // Reads what the program has written, waiting up to timeoutMs for the
  // first of it.
  void Pump(int timeoutMs = 0);
  // Pumps until the condition holds (true) or the time is over (false).
  bool WaitFor(const std::function<bool()>& condition, int timeoutMs);
  bool WaitForText(std::string_view utf8, int timeoutMs);
  bool WaitForRow(int row, std::string_view utf8, int timeoutMs);
  // Waits for the child to end and reads the rest of its output.
  std::optional<ExitStatus> WaitExit(int timeoutMs);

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
  // The terminal's modes as they are now.
  termios Modes() const;
  // Every byte the program wrote.
  const std::string& Output() const { return output_; }

 private:
  void Start(const std::function<void()>& inChild, const PtyOptions& options);
  static int OnProp(int prop, void* value, void* user);
  static void OnOutput(const char* bytes, std::size_t len, void* user);

  pid_t pid_ = -1;
  int master_ = -1;
  int slave_ = -1;
  std::optional<ExitStatus> status_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int rows_ = 25, columns_ = 80;
  bool cursorVisible_ = true;
  bool altScreen_ = false;
  std::string output_;
};

}  // namespace ashtrek::test

#endif  // ASHTREK_HAVE_VTERM
