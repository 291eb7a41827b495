// The seed: the block's fixed seed, or the time of day in hundredths of a second since
// midnight, from the BIOS tick count (INT 1Ah AH=00h): ticks x 65536 / 1,193,182 seconds,
// as the timer counts them. The product needs 64 bits, so it is one mul and one div.
#include "dos/dos_side.h"
#include "pc/dos.h"

namespace {
constexpr uint32_t kCentisPerDay = 8'640'000;
constexpr uint32_t kCentisPerTickNumerator = 6'553'600;  // 65536 x 100
constexpr uint32_t kTimerHz = 1'193'182;
constexpr uint32_t kTicksPerDay = 0x1800B0;
}  // namespace

namespace pc {

uint32_t TimeOfDaySeed() {
  uint32_t seed;
  if (dos::BlockFixedSeed(seed)) return seed;
  uint16_t function = 0x0000, high, low;
  asm volatile("int $0x1A" : "+a"(function), "=c"(high), "=d"(low));
  // Below a day's ticks, the quotient stays below 2^32 and divl cannot fault.
  const uint32_t ticks = (static_cast<uint32_t>(high) << 16 | low) % kTicksPerDay;
  uint32_t centis, remainder;
  asm("mull %3\n\tdivl %4" : "=a"(centis), "=&d"(remainder) : "0"(ticks), "rm"(kCentisPerTickNumerator), "rm"(kTimerHz));
  (void)remainder;
  return centis % kCentisPerDay;
}

}  // namespace pc
