// Interrupt vectors through DOS. INT 21h AH=35h answers in ES:BX, and -m16 code takes ES
// to equal DS, so ES is put back at once.
#include "dos/dos_side.h"

namespace dos {

Vector GetVector(uint8_t number) {
  Vector vector;
  uint16_t bx;
  asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %1\n\tpopw %%es"
               : "=b"(bx), "=r"(vector.segment)
               : "a"(static_cast<uint16_t>(0x3500 | number)));
  vector.offset = bx;
  return vector;
}

void SetVector(uint8_t number, Vector vector) {
  asm volatile("pushw %%ds\n\tmovw %1, %%ds\n\tint $0x21\n\tpopw %%ds"
               :
               : "a"(static_cast<uint16_t>(0x2500 | number)), "r"(vector.segment), "d"(vector.offset)
               : "memory");
}

void SetVectorHere(uint8_t number, void (*stub)()) {
  uint16_t segment;
  asm("movw %%cs, %0" : "=r"(segment));
  SetVector(number, {static_cast<uint16_t>(reinterpret_cast<uintptr_t>(stub)), segment});
}

void DosPrint(const char* text) {
  asm volatile("int $0x21" : : "a"(uint16_t{0x0900}), "d"(text) : "memory");
}

}  // namespace dos
