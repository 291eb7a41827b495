// What the small DOS tools of the check share: bytes outside our segment, ports, the
// BIOS video service, and a file written whole. Each is a few lines of real-mode code
// over DOS and the BIOS; the tools run before or after the program, never beside it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dos/start.h"

namespace tool {

// segment:offset, through FS loaded for the access (DS stays our own).
inline uint8_t Peek(uint16_t segment, uint16_t offset) {
  uint8_t value;
  asm volatile("movw %1, %%fs\n\tmovb %%fs:(%w2), %0" : "=q"(value) : "r"(segment), "b"(offset) : "memory");
  return value;
}

inline uint16_t Peek16(uint16_t segment, uint16_t offset) {
  return static_cast<uint16_t>(Peek(segment, offset) | Peek(segment, static_cast<uint16_t>(offset + 1)) << 8);
}

inline void Out(uint16_t port, uint8_t value) { asm volatile("outb %0, %1" : : "a"(value), "Nd"(port)); }

inline uint8_t In(uint16_t port) {
  uint8_t value;
  asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
  return value;
}

// INT 10h with AX and BX; the BIOS may change any of the general registers.
inline void Video(uint16_t ax, uint16_t bx = 0) {
  asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp" : "+a"(ax), "+b"(bx) : : "ecx", "edx", "esi", "edi", "memory");
}

// The first word of the command tail, copied into `name` as an ASCIIZ file name, or
// `fallback` when the tail is empty.
inline void FileNameArgument(char* name, size_t size, const char* fallback) {
  const char* tail = dos::CommandTail();
  const uint8_t length = dos::CommandTailLength();
  uint8_t i = 0;
  while (i < length && tail[i] == ' ') ++i;
  size_t n = 0;
  while (i < length && tail[i] != ' ' && tail[i] != '\r' && n + 1 < size) name[n++] = tail[i++];
  if (n == 0) {
    while (fallback[n] != 0 && n + 1 < size) {
      name[n] = fallback[n];
      ++n;
    }
  }
  name[n] = 0;
}

// Creates (or truncates) `name` and writes `data` to it: INT 21h AH=3Ch, 40h, 3Eh. False
// if DOS refused any of them or wrote less.
inline bool WriteFile(const char* name, const void* data, uint16_t size) {
  uint16_t ax = 0x3C00;
  uint8_t failed;
  asm volatile("int $0x21\n\tsetc %1" : "+a"(ax), "=qm"(failed) : "c"(uint16_t{0}), "d"(name) : "memory");
  if (failed) return false;
  const uint16_t handle = ax;
  ax = 0x4000;
  asm volatile("int $0x21\n\tsetc %1" : "+a"(ax), "=qm"(failed) : "b"(handle), "c"(size), "d"(data) : "memory");
  const bool written = !failed && ax == size;
  ax = 0x3E00;
  asm volatile("int $0x21\n\tsetc %1" : "+a"(ax), "=qm"(failed) : "b"(handle) : "memory");
  return written && !failed;
}

}  // namespace tool
