#include "intro/program/random.h"

namespace {
uint32_t RandomState = 0x9E3779B9u;

uint32_t NextRandom() {
  uint32_t x = RandomState;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  RandomState = x;
  return x;
}
}  // namespace

void SeedRandom(uint32_t seed) {
  // Zero is the generator's one fixed point; any seed maps to a nonzero state.
  RandomState = seed ^ 0x9E3779B9u;
  if (RandomState == 0) RandomState = 0x9E3779B9u;
}

uint16_t R(uint16_t n) {
  // The largest multiple of n that fits in 2^32: values at or above it are rejected.
  // 2^32 mod n is formed from 2^32 - 1, in 32 bits; the limit 2^32 itself (n a power of
  // two) wraps to 0, which stands for "reject nothing".
  const uint32_t rest = (0xFFFFFFFFu % n + 1u) % n;
  const uint32_t limit = static_cast<uint32_t>(0u - rest);
  uint32_t x = NextRandom();
  while (limit != 0 && x >= limit) x = NextRandom();
  return static_cast<uint16_t>(x % n);
}
