// A machine without a screen, keyboard or caller, for the fuzz targets:
// the console model is kept but shown nowhere, the clock stands still at
// noon and its delays cost nothing, the files are the system's own, and
// the program's end throws `ProgramEnded` instead of leaving the process.
//
// Header-only and free of any test framework.
#pragma once

#include <cstdint>

#include "base/session_state.h"
#include "door/ansi.h"
#include "machine/machine.h"
#include "platform/posix_files.h"

namespace ashtrek::headless {

struct ProgramEnded {
  int Code;
};

class HeadlessMachine : public Clock, public Random, public Host {
 public:
  // Installs a fresh machine and resets the program-wide records the
  // emulator and the session use.
  HeadlessMachine() { Install(); }
  ~HeadlessMachine() override { TheMachine() = Machine{}; }
  HeadlessMachine(const HeadlessMachine&) = delete;
  HeadlessMachine& operator=(const HeadlessMachine&) = delete;

  void Install() {
    Machine& m = TheMachine();
    m = Machine{};
    m.TheClock = this;
    m.TheRandom = this;
    m.TheHost = this;
    m.TheFiles = &files_;
    Session = SessionState{};
    Ansi = AnsiState{};
    ParamFields = ParamFieldTable{};
    AnsiReset();
  }

  // Clock
  ClockTimeOfDay TimeOfDay() override { return ClockTimeOfDay{12, 0, 0, 0}; }
  ClockDay Today() override { return ClockDay{1996, 3, 5, 2}; }
  void Delay(std::uint32_t milliseconds) override { DelayedMs += milliseconds; }
  std::int64_t MonotonicMs() override { return static_cast<std::int64_t>(DelayedMs); }
  // Random
  void Seed(std::uint64_t) override {}
  int Draw(int) override { return 0; }
  // Host: nothing ever wakes a wait here, so a wait is the end as well.
  void Idle(int, int, int) override { throw ProgramEnded{-1}; }
  [[noreturn]] void Exit(int code) override { throw ProgramEnded{code}; }

  std::uint64_t DelayedMs = 0;

 private:
  linux_platform::PosixFiles files_;
};

}  // namespace ashtrek::headless
