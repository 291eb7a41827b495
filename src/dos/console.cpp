// The text console, written as the model's console writes: cells straight into B800h,
// wrap at the window's right edge, scroll at its bottom, the cursor through INT 10h
// AH=02h after each write. The BIOS data area says the screen's size and the cursor.
#include "dos/dos_side.h"
#include "pc/dos.h"

namespace {
constexpr uint16_t kBiosData = 0x40;
constexpr uint16_t kVideoModeByte = 0x49;
constexpr uint16_t kColumnsWord = 0x4A;
constexpr uint16_t kCursorWord = 0x50;      // page 0's cursor: column, then row
constexpr uint16_t kRowsMinusOneByte = 0x84;
constexpr uint16_t kTextSegment = 0xB800;
constexpr uint16_t kFont8x8 = 0x100;         // added to a mode: more than 25 rows

constexpr uint8_t kCtrlC = 0x03;
// DOS's own Ctrl+C end reports 0, and so does ours.
constexpr int kBreakExitCode = 0;

uint16_t StartupMode = 3;
uint8_t Attribute = 0x07;
uint8_t NormalAttribute = 0x07;
int Columns = 80;
// Window corners, 0-based screen cells, inclusive.
int WindowLeft = 0, WindowTop = 0, WindowRight = 79, WindowBottom = 24;

constexpr bool IsTextMode(uint8_t mode) { return mode <= 3 || mode == 7; }

uint16_t BiosWord(uint16_t offset) {
  return static_cast<uint16_t>(pc::MemRead(kBiosData, offset) | pc::MemRead(kBiosData, offset + 1) << 8);
}

void ReadScreenSize() {
  Columns = BiosWord(kColumnsWord);
  WindowLeft = 0;
  WindowTop = 0;
  WindowRight = Columns - 1;
  WindowBottom = pc::MemRead(kBiosData, kRowsMinusOneByte);
}

uint16_t CellOffset(int column, int row) { return static_cast<uint16_t>(2 * (row * Columns + column)); }

void SetBiosCursor(int column, int row) {
  pc::Registers regs;
  regs.ax = 0x0200;
  regs.dx = static_cast<uint16_t>(row << 8 | column);
  pc::Int10h(regs);
}

void ScrollWindowUp() {
  for (int row = WindowTop; row < WindowBottom; ++row) {
    for (int column = WindowLeft; column <= WindowRight; ++column) {
      const uint16_t to = CellOffset(column, row);
      const uint16_t from = CellOffset(column, row + 1);
      pc::MemWrite(kTextSegment, to, pc::MemRead(kTextSegment, from));
      pc::MemWrite(kTextSegment, to + 1, pc::MemRead(kTextSegment, from + 1));
    }
  }
  for (int column = WindowLeft; column <= WindowRight; ++column) {
    const uint16_t cell = CellOffset(column, WindowBottom);
    pc::MemWrite(kTextSegment, cell, 0x20);
    pc::MemWrite(kTextSegment, cell + 1, Attribute);
  }
}

void PutCharacter(uint8_t ch, int& column, int& row) {
  switch (ch) {
    case 0x07: return;  // the bell: nothing written, as on the model
    case 0x08:
      if (column > WindowLeft) --column;
      return;
    case 0x0A: ++row; break;
    case 0x0D: column = WindowLeft; return;
    default: {
      const uint16_t cell = CellOffset(column, row);
      pc::MemWrite(kTextSegment, cell, ch);
      pc::MemWrite(kTextSegment, cell + 1, Attribute);
      ++column;
      break;
    }
  }
  if (column > WindowRight) {
    column = WindowLeft;
    ++row;
  }
  if (row > WindowBottom) {
    ScrollWindowUp();
    row = WindowBottom;
  }
}

// The console's break check: a break request ends the program at the next text.
void CheckBreak() {
  if (dos::BreakRequested()) pc::Halt(kBreakExitCode);
}
}  // namespace

namespace dos {

void ConsoleStartup() {
  if (!IsTextMode(pc::MemRead(kBiosData, kVideoModeByte))) {
    pc::Registers regs;
    regs.ax = 0x0003;
    pc::Int10h(regs);
  }
  StartupMode = pc::MemRead(kBiosData, kVideoModeByte);
  if (pc::MemRead(kBiosData, kRowsMinusOneByte) > 24) StartupMode = static_cast<uint16_t>(StartupMode + kFont8x8);
  ReadScreenSize();
  const uint16_t position = BiosWord(kCursorWord);
  Attribute = pc::MemRead(kTextSegment, static_cast<uint16_t>(CellOffset(position & 0xFF, position >> 8) + 1));
  NormalAttribute = Attribute;
}

}  // namespace dos

namespace pc {

void TextMode(uint16_t mode) {
  Registers regs;
  regs.ax = static_cast<uint16_t>(mode & 0xFF);
  Int10h(regs);
  if ((mode & kFont8x8) != 0) {
    Registers font;
    font.ax = 0x1112;
    Int10h(font);
  }
  ReadScreenSize();
  Attribute = NormalAttribute;
}

uint16_t StartupTextMode() { return StartupMode; }

void TextColor(uint8_t colour) {
  Attribute = static_cast<uint8_t>((Attribute & 0x70) | (colour & 0x0F) | (colour > 15 ? 0x80 : 0x00));
}

void GotoXY(uint8_t column, uint8_t row) {
  const int width = WindowRight - WindowLeft + 1;
  const int height = WindowBottom - WindowTop + 1;
  if (column < 1 || column > width || row < 1 || row > height) return;
  SetBiosCursor(WindowLeft + column - 1, WindowTop + row - 1);
}

void Write(const uint8_t* text, size_t length) {
  CheckBreak();
  const uint16_t position = BiosWord(kCursorWord);
  int column = position & 0xFF;
  int row = position >> 8;
  for (size_t i = 0; i < length; ++i) PutCharacter(text[i], column, row);
  SetBiosCursor(column, row);
}

void WriteLn() {
  CheckBreak();
  const uint16_t position = BiosWord(kCursorWord);
  int column = position & 0xFF;
  int row = position >> 8;
  PutCharacter(0x0D, column, row);
  PutCharacter(0x0A, column, row);
  SetBiosCursor(column, row);
}

bool KeyPressed() {
  // INT 16h AH=01h: ZF clear when a key waits (AX: the key); the key stays in the buffer.
  uint16_t ax = 0x0100;
  bool waiting;
  asm volatile("int $0x16\n\tsetnz %1" : "+a"(ax), "=qm"(waiting) : : "cc");
  // Ctrl+C is DOS's break key: a break request like Ctrl+Break.
  if (waiting && (ax & 0xFF) == kCtrlC) dos::NoteBreak();
  // A break request is a key too, whether or not the BIOS left its zero word.
  return waiting || dos::BreakRequested();
}

}  // namespace pc
