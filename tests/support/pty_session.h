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
#include <utility>
#include <vector>

#include "support/child_process.h"
#include "support/pty_screen.h"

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

// The terminal is a PtyScreen that answers the program's questions; the
// program a ChildProcess (Started, Pid, Kill), killed if it still runs when
// the object goes.
class PtySession : public PtyScreen, public ChildProcess {
 public:
  // Starts the program (a path) with the options' arguments.
  PtySession(const std::string& program, PtyOptions options = {});
  // Runs body in a forked child on the terminal; what it returns is the
  // child's exit code.
  PtySession(const std::function<int()>& body, PtyOptions options = {});
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // The test types on the terminal's keyboard (Send), reads what the
  // program has written (Pump, WaitFor, WaitForText, WaitForRow) and the
  // screen as the terminal shows it (Row, ScreenText, Cell, the cursor, the
  // pen), and the terminal's modes as they are now (Modes).

  // Waits for the child to end and reads the rest of its output.
  std::optional<ExitStatus> WaitExit(int timeoutMs) {
    return ChildProcess::WaitExit(timeoutMs, [this](int ms) { Pump(ms); });
  }

  // Every byte the program wrote.
  const std::string& Output() const { return Received(); }

  // The terminal's window is closed: the master goes and the program's
  // terminal hangs up.
  void HangUp() { CloseMaster(); }

 private:
  void Start(const std::function<void()>& inChild, const PtyOptions& options);
};

}  // namespace ashtrek::test

#endif  // ASHTREK_HAVE_VTERM
