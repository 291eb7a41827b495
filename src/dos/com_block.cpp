// The data block itself, placed by the linker script at 103h. It is read through volatile
// accesses: the compiler must not fold what a patched image changes.
#include "dos/com_block.h"

#include "dos/dos_side.h"

using namespace dos::com_block;

// As built: no fixed seed, the time of day seeds the generator, the compiled-in board. The
// two addresses are the link's, so the block is written here rather than as C++ data. The
// linker script checks that it lies at 103h.
asm(R"(
        .section .comblock, "a"
        .globl dos_com_block
dos_com_block:
        .ascii "BBSINTRO"
        .word 1                         # version
        .word 24                        # size
        .byte 0, 0                      # flags, reserved
        .long 0                         # fixed seed
        .word 0                         # board size
        .word __image_end
        .word __board_start
        .text
)");
static_assert(kVersion == 1 && kSize == 24 && kSeedOffset == 14 && kBoardSizeOffset == 18 && kImageEndOffset == 20 &&
              kBoardAddressOffset == 22, "the block above follows these offsets");

extern "C" {
extern volatile uint8_t dos_com_block[kSize];
}

namespace {

uint16_t BlockWord(size_t at) {
  return static_cast<uint16_t>(dos_com_block[at] | dos_com_block[at + 1] << 8);
}

}  // namespace

extern "C" {
extern uint8_t __image_end[];
extern uint8_t __board_start[];

// Called by the entry before the zeroed data is cleared: a board appended to the image
// lies where that data goes, and is moved past it (the two places may overlap).
[[gnu::used]] void dos_move_board() {
  const uint16_t size = BlockWord(kBoardSizeOffset);
  if (size != 0) __builtin_memmove(__board_start, __image_end, size);
}
}

namespace dos {

bool BlockFixedSeed(uint32_t& seed) {
  if ((dos_com_block[kFlagsOffset] & kFlagFixedSeed) == 0) return false;
  seed = static_cast<uint32_t>(dos_com_block[kSeedOffset]) | static_cast<uint32_t>(dos_com_block[kSeedOffset + 1]) << 8 |
         static_cast<uint32_t>(dos_com_block[kSeedOffset + 2]) << 16 | static_cast<uint32_t>(dos_com_block[kSeedOffset + 3]) << 24;
  return true;
}

uint16_t BlockBoardSize() { return BlockWord(kBoardSizeOffset); }

}  // namespace dos
