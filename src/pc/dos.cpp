/*
 * Gives a program plain global calls and passes each to the machine current at that moment: ports,
 * memory and interrupts to the machine itself, text to its console, music to its kit. Nothing is
 * kept here between calls. A MachineScope must be alive before any call but Halt, because
 * CurrentMachine has no machine to return otherwise.
 */
#include "pc/dos.h"

#include "pc/machine.h"

namespace pc {

void PortOut(uint16_t port, uint8_t value) { CurrentMachine().PortOut(port, value); }
uint8_t PortIn(uint16_t port) { return CurrentMachine().PortIn(port); }
// Unlike a port access, a memory access passes no virtual time, so no event or break can come in
// during it.
uint8_t MemRead(uint16_t segment, uint16_t offset) { return CurrentMachine().Window(segment)[offset]; }
void MemWrite(uint16_t segment, uint16_t offset, uint8_t value) { CurrentMachine().Window(segment)[offset] = value; }
void Int10h(Registers& regs) { CurrentMachine().Int10h(regs); }

void TextMode(uint16_t mode) { CurrentMachine().Con().TextMode(mode); }
uint16_t StartupTextMode() { return CurrentMachine().Con().StartupMode(); }
void TextColor(uint8_t colour) { CurrentMachine().Con().TextColor(colour); }
void GotoXY(uint8_t column, uint8_t row) { CurrentMachine().Con().GotoXY(column, row); }
void Write(const uint8_t* text, size_t length) { CurrentMachine().Con().Write(text, length); }
void WriteLn() { CurrentMachine().Con().WriteLn(); }
void Delay(uint16_t milliseconds) { CurrentMachine().Con().Delay(milliseconds); }
bool KeyPressed() { return CurrentMachine().Con().KeyPressed(); }

void MusicPlay(const uint8_t* song, size_t size, uint8_t options) { CurrentMachine().Kit().Play(song, size, options); }
void MusicFade() { CurrentMachine().Kit().Fade(); }
void MusicStop() { CurrentMachine().Kit().Stop(); }
void MusicStatus(MusicStatusBytes& block) { CurrentMachine().Kit().Status(block); }

uint32_t TimeOfDaySeed() { return CurrentMachine().TimeOfDaySeed(); }
// Unwinds the program up to the catch in Machine::Run, which runs the exit procedures and returns
// this code.
[[noreturn]] void Halt(int exit_code) { throw ProgramTermination{exit_code}; }

}  // namespace pc
