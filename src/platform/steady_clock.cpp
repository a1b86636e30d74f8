#include "platform/steady_clock.h"

#include <time.h>

#include <climits>

namespace ashtrek::linux_platform {
namespace {

std::int64_t NsOf(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// The door's time is real time, or (in a test door) the door's time at the
// moment it began to run faster plus the real time since, multiplied.
int factor = 1;
std::int64_t sinceRealNs = 0, sinceDoorNs = 0;

}  // namespace

// The coarse clock answers without a system call; its ticks of a few
// milliseconds are all the repaint pacing and the key decoder need.
std::int64_t SteadyMs() { return NsOf(CLOCK_MONOTONIC_COARSE) / 1'000'000; }

std::int64_t RealNs() { return NsOf(CLOCK_MONOTONIC); }

std::int64_t DoorNs() {
  const std::int64_t now = RealNs();
  return sinceDoorNs + (now - sinceRealNs) * factor;
}

std::int64_t DoorMs() { return DoorNs() / 1'000'000; }

int RealWaitMs(std::int64_t doorMs) {
  if (doorMs < 0) return -1;
  const std::int64_t real = (doorMs + factor - 1) / factor;
  return real < INT_MAX ? static_cast<int>(real) : INT_MAX;
}

void RunDoorTimeFaster(int by) {
  sinceDoorNs = DoorNs();
  sinceRealNs = RealNs();
  factor = by < 2 ? 1 : by;
}

}  // namespace ashtrek::linux_platform
