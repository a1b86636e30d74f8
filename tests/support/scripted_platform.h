// A scripted machine for tests: a virtual clock whose delays cost no real
// time, scripted keys from the local keyboard and from the caller, fixed
// random draws, a recorded caller line, the console's cells to read, a halt
// that a test catches with its exit code, and the real files of the system
// (the tests make them in a scratch directory).
//
// Constructing one installs it as the machine and resets every
// program-wide record; destroying it uninstalls it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "platform/posix_files.h"

namespace ashtrek::test {

// Thrown by the scripted host where the program would end.
struct Halted {
  int Code;
};

// Thrown when the program waits for input that the script will never give.
struct Starved {};

class ScriptedPlatform : public Display,
                         public Keyboard,
                         public Clock,
                         public Random,
                         public FossilDriver,
                         public Host {
 public:
  ScriptedPlatform();
  ~ScriptedPlatform() override;

  // Runs body; returns the exit code if the program ended inside it.
  std::optional<int> Run(const std::function<void()>& body);

  // --- local keyboard
  void Keys(const std::string& keys);  // each byte one key (0 then a scan code for extended keys)
  void PressBreak() { breakPending_ = true; }
  // Called when the door waits and no key or caller byte is queued; it may
  // queue more or only move the clock. A wait with a bound that is still
  // empty then moves the clock by that bound; one without a bound and
  // without OnIdle throws Starved (as do a thousand empty rounds).
  std::function<void()> OnIdle;

  // --- the caller's line (door mode)
  void CallerTypes(const std::string& bytes);
  std::string Sent;  // every byte the door sent to the caller
  bool Carrier = true;
  // False: a line that takes nothing. A wait for room or a flush on it
  // sleeps its whole bound on the virtual clock (an unbounded one throws
  // Starved), and the line counts as stalled from the first of them.
  bool CanSend = true;
  // When set, the carrier drops once this many bytes have been sent.
  std::optional<std::size_t> DropCarrierAfter;
  std::uint16_t InitAnswer = 0x1954;   // what activation answers in AX
  std::vector<FossilRegisters> Calls;  // every interrupt as it was raised
  bool RecordCalls = false;
  // When set, each status call asks it for the carrier instead of Carrier.
  std::function<bool()> OnStatus;
  // Called each time the door blocks waiting for room to send, in place of
  // the wait.
  std::function<void()> OnWaitToSend;
  std::vector<int> FlushBounds;  // the bound of every flush, in order

  // --- clock
  std::uint64_t NowMs = 0;  // virtual milliseconds since midnight
  ClockDay Date{1996, 3, 5, 2};
  std::vector<std::uint32_t> Delays;  // every ClockDelay in order
  void SetMinute(int minute);         // moves the clock to that minute of its hour
  void AdvanceMinutes(int minutes) { NowMs += static_cast<std::uint64_t>(minutes) * 60000; }
  // Called each time the door reads the clock, before the time is read; it
  // may move the clock (to end the caller's time at a chosen write).
  std::function<void()> OnClockRead;

  // --- random draws
  void Draws(std::initializer_list<int> values);
  std::vector<int> DrawBounds;  // the bound of every draw made, in order
  std::deque<int> DrawQueue;    // values still to come; empty gives 0.
                                // A draw with bound 1 always gives 0
                                // and takes nothing from the queue.

  // --- the console
  std::string RowText(int row) const;  // the 80 characters of a screen row
  const Cell& CellAt(int column, int row) const;
  int Bells = 0;
  // Every end report the door handed over for the sysop.
  std::vector<std::string> Reports;
  // The hints after them, and the notices, as the door handed them over.
  std::vector<std::string> Hints, Notices;

  // --- what the caller was sent, one entry per text the door wrote: the
  // bytes sent between two other calls of the driver (every write asks the
  // line's status before it sends)
  std::vector<std::string> Pieces;

  // Display
  void Bell() override { ++Bells; }
  void Report(std::string_view line) override { Reports.emplace_back(line); }
  void Hint(std::string_view line) override { Hints.emplace_back(line); }
  void Notice(std::string_view line) override { Notices.emplace_back(line); }
  // Keyboard
  bool KeyWaiting() override;
  std::uint8_t ReadKey() override;
  bool BreakPending() override { return breakPending_; }
  // Clock
  ClockTimeOfDay TimeOfDay() override;
  ClockDay Today() override { return Date; }
  std::int64_t MonotonicMs() override { return static_cast<std::int64_t>(NowMs); }
  void Delay(std::uint32_t milliseconds) override;
  // Random
  void Seed(std::uint64_t) override {}
  int Draw(int n) override;
  // FossilDriver
  void Interrupt(FossilRegisters& regs) override;
  bool Flush(int timeoutMs) override;
  void WaitToSend(int timeoutMs) override;
  std::int64_t StalledMs() const override;
  // Host
  void Idle(int keyboardFd, int lineFd, int timeoutMs) override;
  [[noreturn]] void Exit(int code) override;

 protected:
  // Where the pieces sent go; a subclass may gather them with its own events.
  std::vector<std::string>* pieces_ = &Pieces;

 private:
  linux_platform::PosixFiles files_;
  std::deque<std::uint8_t> keys_;
  std::deque<std::uint8_t> callerBytes_;
  bool breakPending_ = false;
  int idleWithoutInput_ = 0;
  // A line that takes nothing: when it first refused, and how often since.
  std::optional<std::uint64_t> stalledSince_;
  int refusals_ = 0;
  // Whether the line takes output; if not, the wait of timeoutMs passes.
  bool SendWait(int timeoutMs);
  // The piece the last byte sent went to, while no other call came between.
  std::optional<std::size_t> sending_;
};

}  // namespace ashtrek::test
