// The x87 and the two functions of the C library the sine tables call. sin is the 387's
// fsin. lround rounds half away from zero like the C library's, assuming what the tables
// pass: finite arguments well inside a long (|x| < 2^31), for which truncation toward zero
// and the fraction x - trunc(x) are exact.
#include "dos/dos_side.h"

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

double sin(double x) {
  double r;
  asm("fsin" : "=t"(r) : "0"(x));
  return r;
}

long lround(double x) {
  // Truncate toward zero (rounding control 11b for the one fistp), then adjust by the
  // exact fraction.
  uint16_t saved, truncate;
  long whole;
  asm volatile("fnstcw %0" : "=m"(saved));
  truncate = static_cast<uint16_t>(saved | 0x0C00);
  asm volatile("fldcw %2\n\tfistl %0\n\tfldcw %3" : "=m"(whole) : "t"(x), "m"(truncate), "m"(saved));
  const double fraction = x - static_cast<double>(whole);
  if (fraction >= 0.5) return whole + 1;
  if (fraction <= -0.5) return whole - 1;
  return whole;
}

}  // extern "C"
