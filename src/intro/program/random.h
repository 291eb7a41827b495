// The program's random numbers: a 32-bit xorshift generator (Marsaglia's 13/17/5
// triple, period 2^32 - 1), seeded once. R(n) is unbiased: draws from the top of the
// 32-bit range that would favour small results are thrown away and drawn again.
#pragma once

#include <cstdint>

void SeedRandom(uint32_t seed);
// A uniformly distributed integer from 0 to n - 1 (n from 1 to 65,535).
uint16_t R(uint16_t n);
