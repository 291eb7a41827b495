// The data block of BBSINTRO.COM: what a built image carries that a copy of it may
// change without compiling (the fixed seed now; more later, which is why it says its
// size). It lies at file offset 3 (address 103h), right after the 3-byte jump at 100h.
// Plain constants, so that the native program can patch an image it holds.
//
//   +0   8 bytes  "BBSINTRO"
//   +8   uint16   layout version (1)
//   +10  uint16   the block's size in bytes
//   +12  uint8    flags: bit 0 = take the fixed seed below instead of the time of day
//   +13  uint8    0
//   +14  uint32   the fixed seed
// Every number is little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dos::com_block {

constexpr size_t kFileOffset = 3;
constexpr uint16_t kLoadAddress = 0x103;
constexpr char kMagic[8] = {'B', 'B', 'S', 'I', 'N', 'T', 'R', 'O'};
constexpr size_t kMagicOffset = 0;
constexpr size_t kVersionOffset = 8;
constexpr size_t kSizeOffset = 10;
constexpr size_t kFlagsOffset = 12;
constexpr size_t kReservedOffset = 13;
constexpr size_t kSeedOffset = 14;
constexpr uint16_t kVersion = 1;
constexpr uint16_t kSize = 18;
constexpr uint8_t kFlagFixedSeed = 0x01;

}  // namespace dos::com_block
