// The video BIOS services a program of this era calls through interrupt 10h, and the
// parts of the BIOS data area (segment 0040h) they keep:
//
//   AH=00h set mode (AL bit 7: keep memory)    AH=01h cursor type (CH start, CL end)
//   AH=02h cursor position (BH page, DH row, DL column)   AH=03h read cursor
//   AH=0Fh current mode                        AX=1112h load the 8 x 8 ROM font
//   AX=1130h font information (BH selects the table; ES:BP, CX, DL returned)
#pragma once

#include <cstdint>

#include "pc/clock.h"
#include "pc/memory.h"
#include "pc/registers.h"
#include "pc/vga/vga_adapter.h"

namespace pc {

// BIOS data area offsets (segment 0040h).
namespace bda {
constexpr uint16_t kVideoMode = 0x49;
constexpr uint16_t kColumns = 0x4A;
constexpr uint16_t kPageSize = 0x4C;
constexpr uint16_t kPageOffset = 0x4E;
constexpr uint16_t kCursorPositions = 0x50;
constexpr uint16_t kCursorType = 0x60;
constexpr uint16_t kActivePage = 0x62;
constexpr uint16_t kCrtcBase = 0x63;
constexpr uint16_t kTickCount = 0x6C;
constexpr uint16_t kBreakFlag = 0x71;  // bit 7: Ctrl+Break was pressed
constexpr uint16_t kRowsMinusOne = 0x84;
constexpr uint16_t kCharHeight = 0x85;
constexpr uint16_t kVideoControl = 0x87;
constexpr uint16_t kVgaFlags = 0x89;
constexpr uint8_t kVgaFlagNoDefaultPalette = 0x08;
}  // namespace bda

// The BIOS's tick of the day runs from 0 to one short of this, then starts again at 0.
constexpr uint32_t kTicksPerDay = 0x1800B0;  // 1,573,040

// The BIOS modes that show text cells (the 40- and 80-column colour modes and mode 7).
constexpr bool IsTextMode(uint8_t mode) { return mode <= 3 || mode == 7; }

class Bios {
 public:
  static constexpr uint16_t kRomSegment = 0xC000;
  static_assert(Memory::Linear(kRomSegment, 0) == VgaAdapter::kWindowEnd);
  static constexpr uint16_t kFont8x16Offset = 0x0800;
  static constexpr uint16_t kFont8x8Offset = 0x1800;

  // What the BIOS asks of the PC it sits in, beyond the adapter and memory it programs.
  class Services {
   public:
    virtual Nanoseconds Now() const = 0;

   protected:
    ~Services() = default;
  };

  Bios(Services& services, VgaAdapter& vga, Memory& memory) : services_(services), vga_(vga), memory_(memory) {}

  // Copies the fonts into the video ROM; called once at power-on.
  void InstallRom();
  void Int10h(Registers& regs);

  // The services power-on uses as well as interrupt 10h.
  void SetMode(uint8_t al);
  void SetCursorPosition(uint8_t page, uint8_t row, uint8_t column);
  void LoadRomFont8x8();

 private:
  void SetCursorType(uint8_t start, uint8_t end);
  void FontInformation(Registers& regs) const;
  // The standard palettes a mode set loads.
  static void DefaultTextPalette(uint8_t index, uint8_t rgb[3]);
  static void DefaultMode13hPalette(uint8_t index, uint8_t rgb[3]);
  void LoadDefaultPalette(bool graphics);
  void ProgramAttributeController(bool graphics);
  void WriteCursorShapeToCrtc(uint8_t start, uint8_t end);
  uint8_t* Rom() { return memory_.At(Memory::Linear(kRomSegment, 0)); }

  Services& services_;
  VgaAdapter& vga_;
  Memory& memory_;
};

}  // namespace pc
