// The entry of a .COM. DOS loads it at CS:0100h with CS = DS = ES = SS = the program
// segment prefix; the first three bytes jump over the data block that follows them. A
// board appended to the image lies where the zeroed data goes, so it moves first. The
// high halves of ESP, EDI and ECX are unknown at entry, and -m16 code addresses with
// 32-bit registers, so each is set whole.
#include "dos/start.h"

asm(R"(
        .section .text.entry, "ax", @progbits
        .globl _start
_start:
        .byte 0xE9                      # jmp near, always 3 bytes
        .word dos_entry - 0x103
        .text
dos_entry:
        cld
        movw %cs, %ax
        movw %ax, %ds
        movw %ax, %es
        cli
        movw %ax, %ss
        movl $__stack_top, %esp
        sti
        .weak dos_move_board            # a program with a data block has it
        movl $dos_move_board, %eax
        testl %eax, %eax
        jz 1f
        calll dos_move_board
1:
        movl $__bss_start, %edi
        movl $__bss_end, %ecx
        subl %edi, %ecx
        xorl %eax, %eax
        rep stosb
        calll dos_start
)");

namespace {
using Constructor = void (*)();

// A .COM's segment must be whole: the stack is at its top. DOS gives a .COM the largest
// free block, and says at PSP 02h where it ends.
constexpr uint16_t kSegmentParagraphs = 0x1000;
constexpr char kNoMemory[] = "Not enough memory: 64 KiB free are needed.\r\n$";
}  // namespace

extern "C" {
extern const Constructor __init_array_start[];
extern const Constructor __init_array_end[];
// The program segment prefix, at offset 0 of our segment (the linker script names it).
extern const volatile uint8_t __psp[256];

// Called from the entry above only.
[[noreturn, gnu::used]] void dos_start() {
  uint16_t segment;
  asm("movw %%cs, %0" : "=r"(segment));
  const uint16_t top = static_cast<uint16_t>(__psp[2] | __psp[3] << 8);
  if (static_cast<uint16_t>(top - segment) < kSegmentParagraphs) {
    asm volatile("int $0x21" : : "a"(uint16_t{0x0900}), "d"(kNoMemory) : "memory");
    dos::Exit(1);
  }
  // The program's sources hold no static constructors; run any that a tool brings.
  for (const Constructor* c = __init_array_start; c != __init_array_end; ++c) (*c)();
  dos::Exit(static_cast<uint8_t>(dos::Main()));
}
}

namespace dos {

uint8_t CommandTailLength() { return __psp[0x80]; }
const char* CommandTail() { return const_cast<const char*>(reinterpret_cast<const volatile char*>(__psp + 0x81)); }

void Exit(uint8_t code) {
  asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00 | code)));
  __builtin_unreachable();
}

}  // namespace dos
