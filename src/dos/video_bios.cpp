// INT 10h with the registers the program gives. ES and BP go in and come back (the font
// pointer of AX=1130h arrives in ES:BP); the compiler's own ES, EBP and saved registers
// are put back before any C++ runs again.
#include "pc/dos.h"

extern "C" void dos_int10(pc::Registers* regs);

// Registers: ax +0, bx +2, cx +4, dx +6, es +8, bp +10.
static_assert(sizeof(pc::Registers) == 12);

asm(R"(
        .text
dos_int10:
        pushl %ebp
        pushl %esi
        pushl %edi
        pushl %ebx
        movl 20(%esp), %esi
        pushl %esi
        pushw %es
        movw 8(%si), %es
        movw 10(%si), %bp
        movw 0(%si), %ax
        movw 2(%si), %bx
        movw 4(%si), %cx
        movw 6(%si), %dx
        int $0x10
        movw %es, %di
        popw %es
        popl %esi
        movw %ax, 0(%si)
        movw %bx, 2(%si)
        movw %cx, 4(%si)
        movw %dx, 6(%si)
        movw %di, 8(%si)
        movw %bp, 10(%si)
        popl %ebx
        popl %edi
        popl %esi
        popl %ebp
        retl
)");

namespace pc {

void Int10h(Registers& regs) { dos_int10(&regs); }

}  // namespace pc
