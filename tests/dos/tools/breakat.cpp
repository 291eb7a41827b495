// BREAKAT N: stays resident and, N timer ticks later, does what the BIOS keyboard handler
// does on Ctrl+Break: the key buffer emptied but for the word 0000h, bit 7 of 0040:0071
// set, interrupt 1Bh issued. The check cannot press Ctrl+Break through the emulator's
// window (its chord never arrives), and this puts the break on an exact tick besides.
// It hooks interrupt 08h, not 1Ch, so the program's own tick vector is not touched.
#include "tool.h"

extern "C" {
void breakat_tick();
[[gnu::used]] volatile uint16_t breakat_old[2];  // the previous INT 08h, offset and segment
[[gnu::used]] volatile uint16_t breakat_remaining = 0;
extern const uint8_t __bss_end[];
}

asm(R"(
        .text
breakat_tick:
        pushfw
        lcallw *%cs:breakat_old
        cmpw $0, %cs:breakat_remaining
        je 1f
        decw %cs:breakat_remaining
        jnz 1f
        pushw %ax
        pushw %bx
        pushw %ds
        movw $0x40, %ax
        movw %ax, %ds
        movw 0x80, %bx
        movw %bx, 0x1A
        movw $0, (%bx)
        addw $2, %bx
        movw %bx, 0x1C
        orb $0x80, 0x71
        popw %ds
        popw %bx
        popw %ax
        int $0x1B
1:      iretw
)");

int dos::Main() {
  const char* tail = dos::CommandTail();
  const uint8_t length = dos::CommandTailLength();
  uint16_t ticks = 0;
  for (uint8_t i = 0; i < length; ++i) {
    if (tail[i] >= '0' && tail[i] <= '9') ticks = static_cast<uint16_t>(ticks * 10 + (tail[i] - '0'));
  }
  if (ticks == 0) return 1;
  breakat_old[0] = tool::Peek16(0, 0x20);
  breakat_old[1] = tool::Peek16(0, 0x22);
  breakat_remaining = ticks;
  asm volatile("int $0x21" : : "a"(uint16_t{0x2508}), "d"(reinterpret_cast<uintptr_t>(&breakat_tick)) : "memory");
  // Resident: the program segment prefix, the code and the data (the stack is not needed
  // once DOS has taken us back).
  const uint16_t paragraphs = static_cast<uint16_t>((reinterpret_cast<uintptr_t>(__bss_end) + 15) / 16);
  asm volatile("int $0x21" : : "a"(uint16_t{0x3100}), "d"(paragraphs) : "memory");
  return 2;
}
