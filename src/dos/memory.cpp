// Mem[segment:offset]: FS is loaded with the segment for the one access, and the offset is
// 16 bits, so no access leaves that segment and no pointer outside our own is ever formed
// (this holds under a memory manager running DOS in virtual-8086 mode too). The compiler
// never uses FS itself.
#include "pc/dos.h"

namespace pc {

uint8_t MemRead(uint16_t segment, uint16_t offset) {
  uint8_t value;
  asm volatile("movw %1, %%fs\n\tmovb %%fs:(%2), %0" : "=q"(value) : "r"(segment), "r"(uint32_t{offset}) : "memory");
  return value;
}

void MemWrite(uint16_t segment, uint16_t offset, uint8_t value) {
  asm volatile("movw %0, %%fs\n\tmovb %2, %%fs:(%1)" : : "r"(segment), "r"(uint32_t{offset}), "q"(value) : "memory");
}

}  // namespace pc
