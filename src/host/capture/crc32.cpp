#include "host/capture/crc32.h"

#include <array>

namespace host {

namespace {

// Eight tables, so that eight bytes are folded in per step (a text frame is 864 KB).
// Table 0 is the classic byte-at-a-time one; table k advances a byte's effect by k more.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;
constexpr CrcTables MakeCrcTables() {
  CrcTables t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][n] = c;
  }
  for (size_t k = 1; k < 8; ++k) {
    for (size_t n = 0; n < 256; ++n) t[k][n] = t[0][t[k - 1][n] & 0xFFu] ^ (t[k - 1][n] >> 8);
  }
  return t;
}
constexpr CrcTables kCrc = MakeCrcTables();

}  // namespace

void Crc32::Add(const uint8_t* bytes, size_t count) {
  uint32_t c = state_;
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const uint32_t low = c ^ (static_cast<uint32_t>(bytes[i]) | static_cast<uint32_t>(bytes[i + 1]) << 8 |
                              static_cast<uint32_t>(bytes[i + 2]) << 16 | static_cast<uint32_t>(bytes[i + 3]) << 24);
    c = kCrc[7][low & 0xFFu] ^ kCrc[6][(low >> 8) & 0xFFu] ^ kCrc[5][(low >> 16) & 0xFFu] ^ kCrc[4][low >> 24] ^
        kCrc[3][bytes[i + 4]] ^ kCrc[2][bytes[i + 5]] ^ kCrc[1][bytes[i + 6]] ^ kCrc[0][bytes[i + 7]];
  }
  for (; i < count; ++i) c = kCrc[0][(c ^ bytes[i]) & 0xFFu] ^ (c >> 8);
  state_ = c;
}

}  // namespace host
