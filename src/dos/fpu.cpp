// The x87 check, and the two functions of the C library the sine tables call (x87.h says
// what lround assumes).
#include "dos/dos_side.h"
#include "dos/x87.h"

namespace dos {

bool HaveFpu387() {
  // fninit leaves a status word of 0 and a control word of 037Fh; with no x87, the stores
  // never happen and the values put there before remain.
  volatile uint16_t status = 0x5A5A, control = 0x5A5A;
  asm volatile("fninit\n\tfnstsw %0\n\tfnstcw %1" : "=m"(status), "=m"(control));
  if ((status & 0xFF) != 0 || (control & 0x103F) != 0x003F) return false;
  // A 287 compares +inf and -inf equal (projective infinity); a 387 does not.
  uint16_t flags;
  static constexpr double kZero = 0.0;
  asm volatile(
      "fld1\n\tfdivl %1\n\t"        // +inf (1 / 0, masked)
      "fld %%st(0)\n\tfchs\n\t"      // -inf
      "fcompp\n\tfnstsw %0\n\tfninit"
      : "=a"(flags)
      : "m"(kZero));
  return (flags & 0x4000) == 0;  // C3 clear: not equal
}

}  // namespace dos

extern "C" {

double sin(double x) { return dos::x87::Sin(x); }
long lround(double x) { return dos::x87::Lround(x); }

}  // extern "C"
