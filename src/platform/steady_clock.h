// The platform's steady clocks: real time, and the door's own time.
//
// Real time is the system's monotonic clock. The door's time is what its
// pauses (ClockDelay), the bounds of its waits on the caller (the sends a
// caller does not take, the end's flush) and its inactivity limit run by.
// In the door the two are the same clock. A test door built from the same
// entry point may run the door's time faster than real time
// (RunDoorTimeFaster), so that an end-to-end test sits through none of the
// pauses at their full length; nothing in the door itself ever does.
//
// Waits on other programs keep real time in every build: a connection being
// made, a terminal answering a question, the rest of a key's escape
// sequence, the screen's repaints, the pacing of a flood. They bound how
// long the machinery on the other side takes, which no test door can hurry.
#pragma once

#include <cstdint>

namespace ashtrek::linux_platform {

// Milliseconds of real time at millisecond precision, read without a
// system call: cheap enough for every byte shown.
std::int64_t SteadyMs();
// Nanoseconds of real time, precise.
std::int64_t RealNs();

// The door's time, in nanoseconds and in milliseconds.
std::int64_t DoorNs();
std::int64_t DoorMs();
// How long in real milliseconds a wait of doorMs of the door's time blocks
// (rounded up); -1, for no bound, stays -1.
int RealWaitMs(std::int64_t doorMs);

// From now on the door's time runs factor times as fast as real time. For
// test doors only; a factor below 2 leaves the door's time real.
void RunDoorTimeFaster(int factor);

}  // namespace ashtrek::linux_platform
