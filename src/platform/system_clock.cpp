#include "platform/system_clock.h"

#include <time.h>

#include "platform/steady_clock.h"

namespace ashtrek::linux_platform {

// The local time of a second, worked out once for that second.
const tm& SystemClock::LocalTime(time_t second) {
  if (second != localSecond_) {
    localtime_r(&second, &localTime_);
    localSecond_ = second;
  }
  return localTime_;
}

ClockTimeOfDay SystemClock::TimeOfDay() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  const tm& local = LocalTime(ts.tv_sec);
  return ClockTimeOfDay{local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ts.tv_nsec / 10000000)};
}

// Every byte shown asks for the minute of the hour: it is kept, with the
// seconds it holds for (to the end of its sixty; a leap second, the
// sixty-first, is asked for each time), where the door's writes read it
// without a call, against the whole seconds of time().
int SystemClock::MinuteOfHour() {
  const time_t now = time(nullptr);
  const tm& local = LocalTime(now);
  KeepMinute(local.tm_min, now - local.tm_sec, now + (60 - local.tm_sec));
  return local.tm_min;
}

ClockDay SystemClock::Today() {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  return ClockDay{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday};
}

std::int64_t SystemClock::MonotonicMs() { return DoorMs(); }
std::int64_t SystemClock::MonotonicUs() { return DoorNs() / 1000; }

// Counted in nanoseconds, so that a pause begun late in a millisecond still
// lasts all of its time; each sleep is rounded up to whole milliseconds.
void SystemClock::Delay(std::uint32_t milliseconds) {
  const std::int64_t end = DoorNs() + static_cast<std::int64_t>(milliseconds) * 1'000'000;
  for (std::int64_t left = end - DoorNs(); left > 0; left = end - DoorNs())
    if (sleep_(RealWaitMs((left + 999'999) / 1'000'000))) return;
}

}  // namespace ashtrek::linux_platform
