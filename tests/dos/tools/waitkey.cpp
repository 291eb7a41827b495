// WAITKEY: waits for a key and takes it from the BIOS buffer (INT 16h AH=00h), so that a
// batch file holds here until the check has set up the emulator (its FM capture) and the
// program that follows starts with no key waiting.
#include "tool.h"

int dos::Main() {
  uint16_t ax = 0x0000;
  asm volatile("int $0x16" : "+a"(ax) : : "memory");
  return 0;
}
