// VECTORS FILE: the interrupt vectors 1Bh (Ctrl+Break), 1Ch (the timer's user hook) and
// 23h (Ctrl+C) as offset and segment words, twelve bytes, read from the vector table
// itself. Run before and after a program, the two files must be equal.
#include "tool.h"

int dos::Main() {
  char name[64];
  tool::FileNameArgument(name, sizeof name, "VECTORS.BIN");
  constexpr uint8_t kVectors[] = {0x1B, 0x1C, 0x23};
  uint8_t table[4 * sizeof kVectors];
  for (size_t i = 0; i < sizeof kVectors; ++i) {
    for (uint16_t b = 0; b < 4; ++b) table[4 * i + b] = tool::Peek(0x0000, static_cast<uint16_t>(4 * kVectors[i] + b));
  }
  return tool::WriteFile(name, table, sizeof table) ? 0 : 2;
}
