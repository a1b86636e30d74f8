// The door's clock on Linux: the local time of day and date from the
// system, and the steady door's time (steady_clock.h) for the bounds of
// waits and for pauses.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>

#include "machine/machine.h"

namespace ashtrek::linux_platform {

class SystemClock final : public Clock {
 public:
  // A pause sleeps through sleep(realMs): at most that long in real time,
  // woken early by what the host has to act on; true when the pause must
  // end at once (a break, a lost carrier).
  explicit SystemClock(std::function<bool(int realMs)> sleep) : sleep_(std::move(sleep)) {}

  ClockTimeOfDay TimeOfDay() override;
  int MinuteOfHour() override;
  ClockDay Today() override;
  std::int64_t MonotonicMs() override;
  std::int64_t MonotonicUs() override;
  void Delay(std::uint32_t milliseconds) override;

 private:
  const tm& LocalTime(time_t second);

  std::function<bool(int)> sleep_;
  time_t localSecond_ = -1;  // the second localTime_ was worked out for
  tm localTime_{};
};

}  // namespace ashtrek::linux_platform
