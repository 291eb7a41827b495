// A real-mode far address, segment and offset, as the BIOS hands them out.
#pragma once

#include <cstdint>

namespace pc {

struct FarAddress {
  uint16_t segment;
  uint16_t offset;
};

}  // namespace pc
