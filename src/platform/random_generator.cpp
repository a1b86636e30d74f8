/*
 * A single 64-bit seed is stretched by SplitMix into the four words of state_, which Next steps
 * and scrambles and Draw narrows to a range. Equal seeds give equal sequences.
 */
#include "platform/random_generator.h"

#include <time.h>

namespace ashtrek::linux_platform {
namespace {

std::uint64_t SplitMix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// k must be 1 to 63: at 0 the right shift would be by 64, which is undefined.
std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

RandomGenerator::RandomGenerator() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  Seed(static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<std::uint64_t>(ts.tv_nsec));
}

void RandomGenerator::Seed(std::uint64_t seed) {
  // SplitMix advances seed itself, so the words differ and even seed 0 avoids the all-zero state,
  // which Next could never leave.
  for (auto& word : state_) word = SplitMix(seed);
}

std::uint64_t RandomGenerator::Next() {
  std::uint64_t* s = state_;
  const std::uint64_t result = Rotl(s[1] * 5, 7) * 9;
  const std::uint64_t t = s[1] << 17;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = Rotl(s[3], 45);
  return result;
}

int RandomGenerator::Draw(int n) {
  std::uint64_t r = Next();  // a draw is made even when its answer is known
  if (n <= 1) return 0;
  // For n = 6, 2^64 mod 6 is 4, so 0 to 3 are drawn again.
  const auto bound = static_cast<std::uint64_t>(n);
  // Values below 2^64 mod n would favour the small answers.
  const std::uint64_t threshold = (0 - bound) % bound;
  while (r < threshold) r = Next();
  return static_cast<int>(r % bound);
}

}  // namespace ashtrek::linux_platform
