// The x87 instructions the DOS side's sin and lround are made of, inline so that the native
// tests can hold them against the C library on an x86 host too (the same instructions in
// 64-bit mode). sin is fsin (a 387 or later). Lround rounds half away from zero exactly
// like the C library for finite x with |x| < 2^31, which is all the sine tables pass:
// truncation toward zero (rounding control 11b for one fistp), then the fraction
// x - trunc(x), exact in that range, compared with one half.
#pragma once

#include <cstdint>

namespace dos::x87 {

inline double Sin(double x) {
  double r;
  asm("fsin" : "=t"(r) : "0"(x));
  return r;
}

inline int32_t Lround(double x) {
  uint16_t saved;
  int32_t whole;
  asm volatile("fnstcw %0" : "=m"(saved));
  const uint16_t truncate = static_cast<uint16_t>(saved | 0x0C00);
  asm volatile("fldcw %2\n\tfistpl %0\n\tfldcw %3" : "=m"(whole) : "t"(x), "m"(truncate), "m"(saved) : "st");
  const double fraction = x - static_cast<double>(whole);
  if (fraction >= 0.5) return whole + 1;
  if (fraction <= -0.5) return whole - 1;
  return whole;
}

}  // namespace dos::x87
