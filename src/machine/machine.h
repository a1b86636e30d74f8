// The machine the door runs on, behind small interfaces: the screen's
// display, the local keyboard, the clock, the random generator, the serial
// line driver, the host process and its files. Linux provides one set, the
// tests a scripted one.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "machine/console_screen.h"
#include "machine/files.h"
#include "machine/fossil_registers.h"

namespace ashtrek {

// How a display is told of what the console does.
enum class DisplayNotices {
  Each,     // Written after every write, Changed after every other change
  Batched,  // Written with the bytes of several writes, before the next change;
            // a change of the colours alone, which no cell shows, is not told,
            // and cursor moves come with the bytes (WrittenAndMoved)
  None,     // neither: nothing is shown and nothing kept
};

// Shows the console model somewhere: a terminal, or nowhere at all.
class Display {
 public:
  virtual ~Display() = default;
  // After bytes went through ConsoleWrite (batched: the bytes of the
  // writes since the last notice, at the latest before the next change of
  // the model, a bell or Present).
  virtual void Written(const ConsoleScreen&, std::string_view /*bytes*/) {}
  // After any other change of the model (window, clear, go-to, colours).
  virtual void Changed(const ConsoleScreen&) {}
  // Batched: the bytes of the writes since the last notice, with the cursor
  // put elsewhere (by a go-to) after the first moves[i] of them, for each
  // i below count. By default, Written for the bytes between the moves and
  // Changed for each move.
  virtual void WrittenAndMoved(const ConsoleScreen& screen, std::string_view bytes,
                               const std::uint16_t* moves, std::size_t count);
  virtual void Bell() {}
  // Bring the view up to date now: the program is about to wait or end.
  virtual void Present(const ConsoleScreen&) {}
  // A report the door ends with, just written to the console, as one plain
  // line for the sysop. A display whose screen nobody sees passes it on to
  // where the sysop will find it; one on a terminal has shown it already.
  virtual void Report(std::string_view /*line*/) {}
  // After an end report: one plain line naming what was tried and where to
  // look ("no line for port 1: /dev/ttyS0: Permission denied (...)"), for
  // a sysop at a terminal once the display has given it back.
  virtual void Hint(std::string_view /*line*/) {}
  // A plain line for the sysop about something the door carries on past
  // (a screen file it may not use): sent where reports go when nobody sees
  // the screen, never onto it.
  virtual void Notice(std::string_view /*line*/) {}

  DisplayNotices Notices() const { return notices_; }
  // The console's writes, as this display takes them.
  void NoteWritten(const ConsoleScreen& screen, std::string_view bytes) {
    if (notices_ == DisplayNotices::None) return;
    if (notices_ == DisplayNotices::Batched && bytes.size() <= kBatch - batched_) {
      std::memcpy(batch_ + batched_, bytes.data(), bytes.size());
      batched_ += bytes.size();
      return;
    }
    NoteWrittenNow(screen, bytes);
  }
  // One glyph written, the way screen files come.
  void NoteGlyph(const ConsoleScreen& screen, char glyph) {
    if (notices_ == DisplayNotices::None) return;
    if (notices_ == DisplayNotices::Batched && batched_ < kBatch) {
      batch_[batched_++] = glyph;
      return;
    }
    NoteGlyphNow(screen, glyph);
  }
  // Batched: the console's cursor was just put elsewhere by a go-to.
  void NoteMoved(const ConsoleScreen& screen) {
    if (moved_ == kMoves) FlushWritten(screen);
    moves_[moved_++] = static_cast<std::uint16_t>(batched_);
  }
  // The bytes (and moves) batched so far are told now.
  void FlushWritten(const ConsoleScreen& screen) {
    if ((batched_ | moved_) == 0) return;
    const std::size_t n = batched_, moved = moved_;
    batched_ = moved_ = 0;
    if (moved == 0)
      Written(screen, std::string_view(batch_, n));
    else
      WrittenAndMoved(screen, std::string_view(batch_, n), moves_, moved);
  }

 protected:
  // From now on the display is told this way; bytes batched so far are
  // told first.
  void TakeNotices(DisplayNotices notices, const ConsoleScreen* screen) {
    if (screen) FlushWritten(*screen);
    notices_ = notices;
  }

 private:
  static constexpr std::size_t kBatch = 256;
  static constexpr std::size_t kMoves = 64;
  void NoteWrittenNow(const ConsoleScreen& screen, std::string_view bytes);
  void NoteGlyphNow(const ConsoleScreen& screen, char glyph);

  DisplayNotices notices_ = DisplayNotices::Each;
  std::size_t batched_ = 0;
  std::size_t moved_ = 0;
  char batch_[kBatch];
  std::uint16_t moves_[kMoves];
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // True while a key (or a pending break) is waiting; never waits.
  virtual bool KeyWaiting() = 0;
  // Waits for a key and returns its character; a key without one gives 0,
  // and the next call its scan code. Returns 0 at once if a break is
  // pending (the caller checks BreakPending first).
  virtual std::uint8_t ReadKey() = 0;
  // Ctrl-Break was pressed and not yet acted on.
  virtual bool BreakPending() = 0;
  // A descriptor that becomes readable when a key arrives, or -1.
  virtual int WaitFd() const { return -1; }
  // How many of the checks for a break after this one may pass without
  // asking the keyboard or the host, as long as ConsoleAttention stays
  // down: a keyboard that raises it for every break it comes to know of
  // (and a host for every signal) needs asking only to look for keys now
  // and then. 0: asked at every check.
  virtual int ChecksBetweenLooks() const { return 0; }
};

struct ClockTimeOfDay {
  int Hour = 0, Minute = 0, Second = 0, Hundredths = 0;
};
struct ClockDay {
  int Year = 0, Month = 0, Day = 0, DayOfWeek = 0;  // 0 = Sunday
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual ClockTimeOfDay TimeOfDay() = 0;
  // The minute of the hour alone.
  virtual int MinuteOfHour() { return TimeOfDay().Minute; }
  // The minute of the hour as every text the door writes asks for it: the
  // one the clock keeps while the seconds it holds for last, else asked.
  int Minute() {
    const std::time_t now = keptUntil_ != 0 ? std::time(nullptr) : 0;
    if (now >= keptFrom_ && now < keptUntil_) return keptMinute_;
    return MinuteOfHour();
  }
  virtual ClockDay Today() = 0;
  // Milliseconds of a steady clock that only ever goes forward, for the
  // bounds of waits (the time of day may jump).
  virtual std::int64_t MonotonicMs() = 0;
  // The same clock in microseconds, for what is measured within a pause.
  virtual std::int64_t MonotonicUs() { return MonotonicMs() * 1000; }
  // Sleeps (never spins). May return early when the host has a signal to
  // act on; the host decides what follows.
  virtual void Delay(std::uint32_t milliseconds) = 0;

 protected:
  // For a clock whose time of day follows std::time's seconds: the minute
  // of the hour holds from the second `from` up to, not including, `until`.
  void KeepMinute(int minute, std::time_t from, std::time_t until) {
    keptMinute_ = minute;
    keptFrom_ = from;
    keptUntil_ = until;
  }

 private:
  std::time_t keptFrom_ = 0, keptUntil_ = 0;  // none kept while keptUntil_ is 0
  int keptMinute_ = 0;
};

class Random {
 public:
  virtual ~Random() = default;
  virtual void Seed(std::uint64_t seed) = 0;
  // An integer from 0 to n - 1, every value equally likely; 0 for n <= 1.
  virtual int Draw(int n) = 0;
};

class Host {
 public:
  virtual ~Host() = default;
  // Blocks until the keyboard or the line may have something, or a signal
  // arrived. Waiting with nothing to wake it is the host's fault to report.
  virtual void Idle(int keyboardFd, int lineFd, int timeoutMs) = 0;
  // Ends the process with the code, leaving the terminal sane.
  [[noreturn]] virtual void Exit(int code) = 0;
  // Called at each console write, key read and wait: a host that received
  // SIGTERM or a hang-up of the local terminal ends here.
  virtual void CheckSignals() {}
};

// Raised, from anywhere (a signal handler too), when the keyboard or the
// host has something the next console write or key read must act on: a
// break, a signal. The check that asks them lowers it first.
extern volatile std::sig_atomic_t ConsoleAttention;

// The installed machine. There is one for the whole program.
struct Machine {
  ConsoleScreen Screen;
  Display* TheDisplay = nullptr;
  Keyboard* TheKeyboard = nullptr;
  Clock* TheClock = nullptr;
  Random* TheRandom = nullptr;
  FossilDriver* TheDriver = nullptr;
  Host* TheHost = nullptr;
  Files* TheFiles = nullptr;
  // Checks for a break that may still pass unasked (Keyboard::ChecksBetweenLooks).
  int UnaskedChecks = 0;
};

extern Machine MachineRecord;
inline Machine& TheMachine() { return MachineRecord; }

// The longest a wait sleeps on output the line does not take before it
// comes back to its caller.
inline constexpr int kSendSliceMs = 1000;
// How long the end gives the line to take what is left for it (none when
// it has taken nothing for as long already).
inline constexpr int kEndFlushMs = 5000;

// Waits for input from either side without spinning: flushes the line,
// brings the display up to date and blocks in the host, for at most
// timeoutMs when that is not -1. While the line does not take its output
// the wait sleeps on the line instead, kSendSliceMs at most, and returns.
void WaitForInput(bool withLine, int timeoutMs = -1);

// Ends the program: the line is flushed (kEndFlushMs at most), the display
// presented, then the host exits with the code.
[[noreturn]] void EndProgram(int code);

}  // namespace ashtrek
