// Conventional memory as real-mode segment:offset addresses see it (the BIOS data area
// at 0040h, the video ROM at C000h). Addresses wrap at 1 MiB + 64 KiB as 16-bit offsets
// from any segment can reach no further.
#pragma once

#include <cstdint>
#include <vector>

namespace pc {

class Memory {
 public:
  static constexpr uint32_t kSize = 0x110000;

  Memory() : bytes_(kSize, 0) {}

  static constexpr uint32_t Linear(uint16_t segment, uint16_t offset) {
    return static_cast<uint32_t>(segment) * 16u + offset;
  }
  uint8_t* At(uint32_t linear) { return bytes_.data() + linear % kSize; }
  uint8_t& Byte(uint16_t segment, uint16_t offset) { return *At(Linear(segment, offset)); }
  uint8_t Byte(uint16_t segment, uint16_t offset) const { return bytes_[Linear(segment, offset) % kSize]; }
  uint16_t Word(uint16_t segment, uint16_t offset) const {
    return static_cast<uint16_t>(Byte(segment, offset) | Byte(segment, static_cast<uint16_t>(offset + 1)) << 8);
  }
  void SetWord(uint16_t segment, uint16_t offset, uint16_t value) {
    Byte(segment, offset) = static_cast<uint8_t>(value & 0xFF);
    Byte(segment, static_cast<uint16_t>(offset + 1)) = static_cast<uint8_t>(value >> 8);
  }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace pc
