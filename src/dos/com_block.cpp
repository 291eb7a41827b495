// The data block itself, placed by the linker script at 103h. It is read through volatile
// accesses: the compiler must not fold what a patched image changes.
#include "dos/com_block.h"

#include "dos/dos_side.h"

using namespace dos::com_block;

// As built: no fixed seed, the time of day seeds the generator. The linker script checks
// that it lies at 103h (byte-aligned: -malign-data=abi).
extern "C" {
[[gnu::section(".comblock"), gnu::used]] volatile uint8_t dos_com_block[kSize] = {
    kMagic[0], kMagic[1], kMagic[2], kMagic[3], kMagic[4], kMagic[5], kMagic[6], kMagic[7],
    kVersion & 0xFF, kVersion >> 8, kSize & 0xFF, kSize >> 8,
    0, 0,
    0, 0, 0, 0,
};
}

namespace dos {

bool BlockFixedSeed(uint32_t& seed) {
  if ((dos_com_block[kFlagsOffset] & kFlagFixedSeed) == 0) return false;
  seed = static_cast<uint32_t>(dos_com_block[kSeedOffset]) | static_cast<uint32_t>(dos_com_block[kSeedOffset + 1]) << 8 |
         static_cast<uint32_t>(dos_com_block[kSeedOffset + 2]) << 16 | static_cast<uint32_t>(dos_com_block[kSeedOffset + 3]) << 24;
  return true;
}

}  // namespace dos
