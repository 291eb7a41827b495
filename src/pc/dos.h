// The PC as a DOS program sees it: ports, memory windows, the video BIOS, the text
// console, the music kit and the run-time. Every call acts on the current machine, the
// way DOS code touches global hardware; nothing here knows about windows or files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/music/music_status.h"
#include "pc/registers.h"

namespace pc {

// ---- I/O ports (each access takes about one ISA cycle of virtual time) ----
void PortOut(uint16_t port, uint8_t value);
uint8_t PortIn(uint16_t port);

// ---- Memory ----
// Mem[segment:offset], one byte of the 64 KiB that start at segment:0000 (A000h is mode
// 13h's frame, B800h the colour text page, C000h the video ROM). The offset is 16 bits,
// so an access never leaves the segment. A program never holds a pointer into another
// segment: on a real PC that is a segment register loaded for the access.
uint8_t MemRead(uint16_t segment, uint16_t offset);
void MemWrite(uint16_t segment, uint16_t offset, uint8_t value);

// ---- Video BIOS, interrupt 10h ----
void Int10h(Registers& regs);

// ---- Text console ----
void TextMode(uint16_t mode);          // set or restore a text mode (256 added: 8 x 8 font)
uint16_t StartupTextMode();            // the mode recorded when the console started
void TextColor(uint8_t colour);        // foreground 0..15, blink off
void GotoXY(uint8_t column, uint8_t row);  // 1-based, window-relative; outside: ignored
void Write(const uint8_t* text, size_t length);
void WriteLn();
void Delay(uint16_t milliseconds);
bool KeyPressed();                     // a key is waiting; nothing is removed

// ---- Music kit ----
void MusicPlay(const uint8_t* song, size_t size, uint8_t options);
void MusicFade();
void MusicStop();
void MusicStatus(MusicStatusBytes& block);

// ---- Run-time ----
// The seed a program's random generator takes at start: the time of day in hundredths
// of a second since midnight, or the fixed seed the machine was started with.
uint32_t TimeOfDaySeed();
[[noreturn]] void Halt(int exit_code); // ends the program; exit procedures run

}  // namespace pc
