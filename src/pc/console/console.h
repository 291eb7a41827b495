// The text console of the era's Pascal run-time: the start-up mode record, text modes,
// colour, a 1-based window-relative cursor, writing with wrap and scroll straight into
// video memory, line ends, millisecond pauses and the non-destructive key test.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/clock.h"
#include "pc/keyboard/keyboard.h"
#include "pc/memory.h"
#include "pc/registers.h"
#include "pc/trace.h"
#include "pc/vga/vga_adapter.h"

namespace pc {

class Console {
 public:
  // Added to a mode number: the screen has more than 25 rows (8 x 8 font).
  static constexpr uint16_t kFont8x8 = 0x100;

  // What the console asks of the PC it runs on: the video BIOS as a program calls it,
  // the passing of time, and the event log.
  class Services {
   public:
    virtual Nanoseconds Now() const = 0;
    virtual void Advance(Nanoseconds duration) = 0;
    virtual void Int10h(Registers& regs) = 0;
    virtual Trace* GetTrace() = 0;
    // Ends the program through the run-time's exit path (exit procedures first).
    [[noreturn]] virtual void EndProgram(int exit_code) = 0;

   protected:
    ~Services() = default;
  };

  Console(Services& services, VgaAdapter& vga, const Memory& memory, const Keyboard& keyboard)
      : services_(services), vga_(vga), memory_(memory), keyboard_(keyboard) {}

  // Records the start-up text mode, switching a graphics display to 80 x 25 text first.
  void Startup();
  uint16_t StartupMode() const { return startup_mode_; }

  void TextMode(uint16_t mode);
  void TextColor(uint8_t colour);
  void GotoXY(uint8_t column, uint8_t row);
  void Write(const uint8_t* text, size_t length);
  void WriteLn();
  void Delay(uint16_t milliseconds);
  bool KeyPressed();
  // The console's Ctrl+Break handler (interrupt 1Bh), which only notes the request.
  void NoteBreak() { break_requested_ = true; }
  // How a program that the console ended on a break exits.
  static constexpr int kBreakExitCode = 0;

  uint8_t Attribute() const { return attribute_; }
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }

 private:
  void ReadScreenSize();
  void PutCharacter(uint8_t ch, int& column, int& row);
  void ScrollWindowUp();
  void SetBiosCursor(int column, int row);
  uint8_t* Cell(int column, int row);
  void CheckBreak();

  Services& services_;
  VgaAdapter& vga_;
  const Memory& memory_;
  const Keyboard& keyboard_;
  bool break_requested_ = false;
  uint16_t startup_mode_ = 3;
  uint16_t last_mode_ = 3;
  uint8_t attribute_ = 0x07;
  uint8_t normal_attribute_ = 0x07;
  int columns_ = 80;
  int rows_ = 25;
  // Window corners, 0-based screen cells, inclusive.
  int window_left_ = 0, window_top_ = 0, window_right_ = 79, window_bottom_ = 24;
};

}  // namespace pc
