// The data block of BBSINTRO.COM: what a built image carries that a copy of it may
// change without compiling (the fixed seed, the board). It lies at file offset 3
// (address 103h), right after the 3-byte jump at 100h. Plain constants, so that the
// native program can patch an image it holds.
//
//   +0   8 bytes  "BBSINTRO"
//   +8   uint16   layout version (1)
//   +10  uint16   the block's size in bytes (24; a reader of the first 18 bytes reads on)
//   +12  uint8    flags: bit 0 = take the fixed seed below instead of the time of day
//   +13  uint8    0
//   +14  uint32   the fixed seed
//   +18  uint16   size of the board appended to the image (0: the compiled-in board)
//   +20  uint16   address where the image ends as built: the appended board starts there
//   +22  uint16   address the start-up moves the board to, past the zeroed data
// Every number is little-endian.
//
// The board is in its compact form: the scroll text's length (1..255) and its characters;
// the number of lines (0..8), then each line's row, length and characters; the song's size
// (16 bits; 0: the compiled-in song) and the song. Its address, plus its size and a 4 KiB
// stack, must stay within the segment.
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
constexpr size_t kBoardSizeOffset = 18;
constexpr size_t kImageEndOffset = 20;
constexpr size_t kBoardAddressOffset = 22;
constexpr uint16_t kVersion = 1;
constexpr uint16_t kSeedOnlySize = 18;  // the block before it carried a board
constexpr uint16_t kSize = 24;
constexpr uint8_t kFlagFixedSeed = 0x01;
// The stack's room below the segment's top, which the board must leave free.
constexpr uint32_t kStackTop = 0xFFFC;
constexpr uint32_t kStackRoom = 0x1000;

}  // namespace dos::com_block
