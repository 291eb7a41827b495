// Delay: the BIOS wait service (INT 15h AH=86h, CX:DX microseconds); where the BIOS lacks
// it (carry set), the BIOS tick count, rounded to whole ticks. No calibrated loop.
#include "pc/dos.h"

namespace {
constexpr uint16_t kBiosData = 0x40;
constexpr uint16_t kTickCount = 0x6C;

uint16_t TickLow() {
  return static_cast<uint16_t>(pc::MemRead(kBiosData, kTickCount) | pc::MemRead(kBiosData, kTickCount + 1) << 8);
}
}  // namespace

namespace pc {

void Delay(uint16_t milliseconds) {
  const uint32_t micros = static_cast<uint32_t>(milliseconds) * 1000;
  uint16_t ax = 0x8600;
  bool failed;
  asm volatile("stc\n\tint $0x15\n\tsetc %1"
               : "+a"(ax), "=qm"(failed)
               : "c"(static_cast<uint16_t>(micros >> 16)), "d"(static_cast<uint16_t>(micros & 0xFFFF))
               : "cc", "memory");
  if (!failed) return;
  // 54.925 ms a tick: (ms x 2 + 55) / 110 ticks, to the nearest.
  const uint16_t ticks = static_cast<uint16_t>((static_cast<uint32_t>(milliseconds) * 2 + 55) / 110);
  const uint16_t start = TickLow();
  while (static_cast<uint16_t>(TickLow() - start) < ticks) {
  }
}

}  // namespace pc
