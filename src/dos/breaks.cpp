// Break requests. The BIOS calls INT 1Bh on Ctrl+Break (having left the word 0000h in the
// key buffer, so the frame loop sees a key); DOS calls INT 23h when it finds Ctrl+C in a
// call of its own, and the console notes a Ctrl+C it finds waiting. Both handlers only
// note the request: the console's break check ends the program at its next text, through
// the exit procedures, so DOS never ends it with our tick handler still installed.
#include "dos/dos_side.h"

extern "C" {
// Written by the stubs below only.
[[gnu::used]] volatile uint8_t dos_break_request = 0;
void dos_break_stub();
}

asm(R"(
        .text
dos_break_stub:
        movb $1, %cs:dos_break_request
        iretw
)");

namespace dos {
namespace {
Vector SavedBreak, SavedCtrlC;
bool Installed = false;
}  // namespace

void InstallBreakHooks() {
  SavedBreak = GetVector(0x1B);
  SavedCtrlC = GetVector(0x23);
  SetVectorHere(0x1B, dos_break_stub);
  SetVectorHere(0x23, dos_break_stub);
  Installed = true;
}

void RemoveBreakHooks() {
  if (!Installed) return;
  SetVector(0x1B, SavedBreak);
  SetVector(0x23, SavedCtrlC);
  Installed = false;
}

bool BreakRequested() { return dos_break_request != 0; }
void NoteBreak() { dos_break_request = 1; }

}  // namespace dos
