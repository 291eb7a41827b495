// The processor registers a software interrupt takes and returns, as far as the video
// BIOS services of this PC read or set them.
#pragma once

#include <cstdint>

namespace pc {

struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  uint16_t es = 0, bp = 0;
};

}  // namespace pc
