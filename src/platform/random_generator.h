// The door's random generator on Linux: xoshiro256**, seeded from the
// time of day at its making (the door seeds it again from the clock at
// start-up), every draw of 0 to n - 1 equally likely.
#pragma once

#include <cstdint>

#include "machine/machine.h"

namespace ashtrek::linux_platform {

class RandomGenerator final : public Random {
 public:
  RandomGenerator();
  void Seed(std::uint64_t seed) override;
  int Draw(int n) override;

 private:
  std::uint64_t Next();

  std::uint64_t state_[4] = {};
};

}  // namespace ashtrek::linux_platform
