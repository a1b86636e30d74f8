// The Linux machine under the door: the local screen and keyboard on a
// terminal and the process itself, with the clock (system_clock.h) and the
// random generator (random_generator.h) it puts in the machine beside them. The
// serial line driver is separate (line_driver.h); UseLineDriver puts it in
// the machine.
//
// The local side. The screen is the terminal on standard output and the
// keyboard the one on standard input; either is left out when that stream
// is no terminal: the screen then runs headless (the console is kept in
// memory only) and the keyboard is silent. When the caller turns out to be
// on the standard streams (door mode over stdio), the local side moves to
// the controlling terminal if that is another terminal, and is otherwise
// left out altogether. Whether the caller is there is known only once the
// drop file is read: until then the local side keeps off the standard
// streams as if the caller were on them, and a session that starts without
// a line on them (COM0 makes a local session) has them back as its screen
// and keyboard.
//
// Reports the door ends with ("Runtime error ...", the missing drop file or
// driver) are shown on the screen. Without a screen anyone sees, each goes
// out as one plain line: on the standard error when that leads somewhere
// other than the caller's line or the null device (a board's log, say),
// else to the system log (ident "ashtrek", facility user). When the
// standard error is a terminal other than the caller's line, the report's
// hint (what was tried, where to look) follows there once the terminal is
// given back. Notices (a screen file the door may not use) go where
// reports go without a screen; to such a terminal, after the door.
//
// Until the door first clears its screen, what it writes goes to the
// terminal as plain lines at the cursor, like any command's messages, and
// stays there after the program ends. From the first clear on the
// terminal shows the full 80 x 25 console through curses, on the alternate
// screen. When the door ends with a report (any exit code but 0), that
// line is printed again below the shell's last output, so a "^C" or a
// "Runtime error ..." can still be read after the exit.
//
// Signals: Ctrl-C (byte 03h in the raw keyboard, or SIGINT) is the door's
// Ctrl-Break. SIGTERM and every other signal whose default would end the
// process (SIGQUIT, SIGUSR1, SIGALRM, ...; see signals.h), and SIGHUP while
// no caller's line is active, give the terminal back and end the process
// by that same signal. While a line is active SIGHUP is the line driver's
// business (a lost carrier). SIGXFSZ is ignored: a write past the file
// size limit is a short write, a full disk to the door.
#pragma once

#include <termios.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "platform/key_decoder.h"
#include "platform/last_line.h"
#include "platform/posix_files.h"
#include "platform/random_generator.h"
#include "platform/system_clock.h"
#include "platform/terminal_view.h"

namespace ashtrek::linux_platform {

// Which descriptors the local side uses; -1 leaves that part out.
struct LocalTerminal {
  int ScreenFd = -1;
  int KeyboardFd = -1;
  // The terminals of the standard streams, when they are terminals.
  static LocalTerminal FromStandardStreams();
};

class LinuxPlatform : public Display, public Keyboard, public Host {
 public:
  LinuxPlatform() : LinuxPlatform(LocalTerminal::FromStandardStreams()) {}
  explicit LinuxPlatform(LocalTerminal local);
  // Gives the terminal back (the door itself ends through Exit).
  ~LinuxPlatform() override;
  LinuxPlatform(const LinuxPlatform&) = delete;
  LinuxPlatform& operator=(const LinuxPlatform&) = delete;

  // Puts display, keyboard, clock, random generator, host and files in the
  // machine.
  void Install(Machine& machine);
  // Puts the line driver in the machine. The driver reports its
  // activations itself (LineActivated).
  void UseLineDriver(std::unique_ptr<FossilDriver> driver);
  // The caller is on the standard input and output: the local screen and
  // keyboard keep off them. Called when such a line is activated, before
  // the door's first clear.
  void CallerUsesStandardStreams();
  // The port's device is the standard streams, but the drop file may still
  // make a local session: the local side keeps off them meanwhile, as
  // CallerUsesStandardStreams does, and gets them back if the session
  // starts without the caller's line on them.
  void CallerMayUseStandardStreams();
  // A caller's line answered its activation: SIGHUP is its carrier now.
  void LineActivated() { lineActive_ = true; }

  bool Headless() const { return screenFd_ < 0; }
  bool KeyboardSilent() const { return keyboardFd_ < 0; }
  // The full-screen view is up.
  bool FullScreen() const { return view_.IsOpen(); }

  // Display
  void Written(const ConsoleScreen& screen, std::string_view bytes) override;
  void Changed(const ConsoleScreen& screen) override;
  void WrittenAndMoved(const ConsoleScreen& screen, std::string_view bytes, const std::uint16_t* moves,
                       std::size_t count) override;
  void Bell() override;
  void Present(const ConsoleScreen& screen) override;
  void Report(std::string_view line) override;
  void Hint(std::string_view line) override;
  void Notice(std::string_view line) override;
  // Keyboard
  bool KeyWaiting() override;
  std::uint8_t ReadKey() override;
  bool BreakPending() override;
  int WaitFd() const override { return keyboardFd_; }
  // Every break is raised as ConsoleAttention when it is read (and every
  // signal by its handler): the checks between looks at the keyboard cost
  // nothing. A look reads the keys at most every few milliseconds anyway.
  int ChecksBetweenLooks() const override { return kChecksBetweenLooks; }
  // Host
  void Idle(int keyboardFd, int lineFd, int timeoutMs) override;
  [[noreturn]] void Exit(int code) override;
  void CheckSignals() override;

 private:
  struct SavedModes {
    int Fd = -1;
    termios Modes{};
  };

  void StartFullScreen(const ConsoleScreen& screen);
  // The display's notices as the local side now needs them: none once the
  // session runs headless, batched while the full-screen view is up (it
  // repaints from the console's cells), each write as it comes otherwise
  // (plain lines go out as they are written).
  void UpdateNotices();
  void FlushNotices();
  void Paint(const ConsoleScreen& screen);
  bool SleepInPause(int realMs);
  bool PaintDue();
  void WritePlain(std::string_view bytes);
  void ReadKeyboard(bool throttled);
  void KeyboardLost();
  void RawKeyboard();
  // Gives the terminal back as it was; with reprint the last line again.
  void LeaveTerminal(bool reprint);
  [[noreturn]] void DieOf(int signal);
  void MoveOffStandardStreams();
  void BackOnStandardStreams();
  bool StandardErrorIsALog() const;
  bool StandardErrorIsTheCallers() const;
  bool StandardErrorIsASysopsTerminal() const;
  void WriteHeldLines(bool withHint);
  static std::string Plain(std::string_view line);
  void RestoreModes();
  void ReleaseLocalSide();

  LocalTerminal standard_;  // the local side as the standard streams give it
  int screenFd_ = -1;
  int keyboardFd_ = -1;
  int ownedFd_ = -1;           // the controlling terminal, opened by us
  bool sameTerminal_ = false;  // screen and keyboard are one terminal
  bool sessionStarted_ = false;
  bool lineActive_ = false;
  bool callerOnStandardStreams_ = false;
  bool standardStreamsHeld_ = false;  // the caller may be on them: not known yet
  bool keyboardRaw_ = false;
  bool plainAtLineStart_ = true;
  bool plainWritten_ = false;
  bool left_ = false;

  TerminalView view_;
  bool dirty_ = false;
  std::int64_t lastPaintMs_ = 0;
  static constexpr int kChangesPerClockCheck = 64;
  int changesSinceClock_ = 0;
  const ConsoleScreen* screen_ = nullptr;
  int lastCursorX_ = 0, lastCursorY_ = 0;
  LastLine lastLine_;
  std::string hint_;               // of the end report
  std::vector<std::string> held_;  // notices for the terminal, after the door
  std::vector<std::string> noticed_;

  // Console writes between looks at the keyboard for a break: a few
  // microseconds of drawing at most, and a raised break or signal is
  // still asked at the very next write.
  static constexpr int kChecksBetweenLooks = 128;
  KeyDecoder keys_;
  std::int64_t lastKeyboardReadMs_ = -1000;
  bool keyboardHangup_ = false;
  std::optional<SavedModes> screenModes_, keyboardModes_;

  SystemClock clock_;
  RandomGenerator random_;

  std::unique_ptr<FossilDriver> driver_;
  PosixFiles files_;
};

}  // namespace ashtrek::linux_platform
