/*
 * Writes text straight into the adapter's text memory and moves the cursor through interrupt 10h.
 * The cursor position is not kept here: each write reads it from the BIOS data area and stores it
 * back at the end. Screen size, window and colour are members, refreshed at start-up and after a
 * mode change. A break request is only noted at first and takes effect at the next Write or
 * WriteLn.
 */
#include "pc/console/console.h"

#include <cstdio>
#include <string>

#include "pc/bios/bios.h"

namespace pc {

namespace {
constexpr uint8_t kCtrlC = 0x03;
}  // namespace

// A cell takes two bytes, character then attribute: column 5, row 2 on 80 columns is at byte 330.
// Both coordinates count from 0 and are not checked.
uint8_t* Console::Cell(int column, int row) {
  return vga_.TextMemory() + 2 * (row * columns_ + column);
}

void Console::ReadScreenSize() {
  columns_ = memory_.Word(0x40, bda::kColumns);
  // The data area holds the last row's number, so 24 means 25 rows. The window is reset to the
  // whole screen.
  rows_ = memory_.Byte(0x40, bda::kRowsMinusOne) + 1;
  window_left_ = 0;
  window_top_ = 0;
  window_right_ = columns_ - 1;
  window_bottom_ = rows_ - 1;
}

void Console::Startup() {
  // A start in a graphics mode is first turned into 80-column text, since the rest of the console
  // works on text cells.
  if (!IsTextMode(memory_.Byte(0x40, bda::kVideoMode))) {
    Registers regs;
    regs.ax = 0x0003;
    services_.Int10h(regs);
  }
  last_mode_ = memory_.Byte(0x40, bda::kVideoMode);
  // More than 25 rows means the small font is loaded. The flag keeps that in the mode number, so
  // passing the start-up mode to TextMode brings the rows back.
  if (memory_.Byte(0x40, bda::kRowsMinusOne) > 24) last_mode_ = static_cast<uint16_t>(last_mode_ + kFont8x8);
  startup_mode_ = last_mode_;
  ReadScreenSize();
  const uint16_t position = memory_.Word(0x40, bda::kCursorPositions);
  // The attribute under the cursor becomes the normal colour, which TextMode later restores.
  attribute_ = Cell(position & 0xFF, position >> 8)[1];
  normal_attribute_ = attribute_;
  if (Trace* trace = services_.GetTrace()) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "startup %x %d", last_mode_ & 0xFF, rows_);
    trace->Console(services_.Now(), buf);
  }
}

void Console::TextMode(uint16_t mode) {
  if (Trace* trace = services_.GetTrace()) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "textmode %x", mode);
    trace->Console(services_.Now(), buf);
  }
  Registers regs;
  regs.ax = static_cast<uint16_t>(mode & 0xFF);
  services_.Int10h(regs);
  // The font has to come after the mode set, which itself puts the 16-line font back.
  if ((mode & kFont8x8) != 0) {
    Registers font;
    font.ax = 0x1112;
    services_.Int10h(font);
  }
  last_mode_ = mode;
  // Read only now, because both calls above change the row count.
  ReadScreenSize();
  attribute_ = normal_attribute_;
}

void Console::TextColor(uint8_t colour) {
  if (Trace* trace = services_.GetTrace()) trace->Console(services_.Now(), "textcolor " + std::to_string(colour));
  // Background bits 4 to 6 are kept, and a colour above 15 sets the blink bit. Attribute 0x17 with
  // colour 14 becomes 0x1E.
  attribute_ = static_cast<uint8_t>((attribute_ & 0x70) | (colour & 0x0F) | (colour > 15 ? 0x80 : 0x00));
}

void Console::SetBiosCursor(int column, int row) {
  Registers regs;
  regs.ax = 0x0200;
  regs.bx = 0x0000;
  regs.dx = static_cast<uint16_t>(row << 8 | column);
  services_.Int10h(regs);
}

void Console::GotoXY(uint8_t column, uint8_t row) {
  if (Trace* trace = services_.GetTrace()) {
    trace->Console(services_.Now(), "gotoxy " + std::to_string(column) + " " + std::to_string(row));
  }
  const int width = window_right_ - window_left_ + 1;
  const int height = window_bottom_ - window_top_ + 1;
  // A position outside the window is ignored and the cursor stays put. Callers count from 1, the
  // BIOS from 0.
  if (column < 1 || column > width || row < 1 || row > height) return;
  SetBiosCursor(window_left_ + column - 1, window_top_ + row - 1);
}

void Console::ScrollWindowUp() {
  // Going from the top down, each row is read before it is overwritten; the other direction would
  // copy the bottom row everywhere.
  for (int row = window_top_; row < window_bottom_; ++row) {
    for (int column = window_left_; column <= window_right_; ++column) {
      uint8_t* to = Cell(column, row);
      const uint8_t* from = Cell(column, row + 1);
      to[0] = from[0];
      to[1] = from[1];
    }
  }
  for (int column = window_left_; column <= window_right_; ++column) {
    uint8_t* cell = Cell(column, window_bottom_);
    cell[0] = 0x20;
    // The new row takes the current attribute, so its background follows the colour in force at
    // the time of the scroll.
    cell[1] = attribute_;
  }
}

void Console::PutCharacter(uint8_t ch, int& column, int& row) {
  switch (ch) {
    case 0x07: return;  // the bell: nothing written (no speaker in this PC)
    case 0x08:
      // Backspace only moves the cursor: it erases nothing and stops at the window's left edge.
      if (column > window_left_) --column;
      return;
    // A line feed keeps the column and goes on to the scroll test below; a carriage return needs
    // no test and returns at once.
    case 0x0A: ++row; break;
    case 0x0D: column = window_left_; return;
    default: {
      uint8_t* cell = Cell(column, row);
      cell[0] = ch;
      cell[1] = attribute_;
      ++column;
      break;
    }
  }
  // The wrap comes as soon as the last column is filled, so a character in the bottom right cell
  // scrolls the window immediately.
  if (column > window_right_) {
    column = window_left_;
    ++row;
  }
  if (row > window_bottom_) {
    ScrollWindowUp();
    row = window_bottom_;
  }
}

// With break checking on, as it is by default, a noted break ends the program at the
// console's next text, through the exit path: the exit procedures stop the music first.
void Console::CheckBreak() {
  if (break_requested_) {
    // Cleared before the exit path starts, so text written on the way out does not find the same
    // request again.
    break_requested_ = false;
    services_.EndProgram(kBreakExitCode);
  }
}

void Console::Write(const uint8_t* text, size_t length) {
  if (Trace* trace = services_.GetTrace()) {
    std::string call = "write";
    char hex[4];
    for (size_t i = 0; i < length; ++i) {
      std::snprintf(hex, sizeof hex, " %02x", text[i]);
      call += hex;
    }
    trace->Console(services_.Now(), call);
  }
  // A noted break is handled before any character of this text reaches the screen.
  CheckBreak();
  const uint16_t position = memory_.Word(0x40, bda::kCursorPositions);
  int column = position & 0xFF;
  int row = position >> 8;
  for (size_t i = 0; i < length; ++i) PutCharacter(text[i], column, row);
  // The cursor is moved once for the whole text, not for each character.
  SetBiosCursor(column, row);
}

void Console::WriteLn() {
  if (Trace* trace = services_.GetTrace()) trace->Console(services_.Now(), "writeln");
  CheckBreak();
  const uint16_t position = memory_.Word(0x40, bda::kCursorPositions);
  int column = position & 0xFF;
  int row = position >> 8;
  PutCharacter(0x0D, column, row);
  // On the window's bottom row this line feed scrolls, and the cursor ends at the left of the new
  // blank row.
  PutCharacter(0x0A, column, row);
  SetBiosCursor(column, row);
}

// Breaks are not tested here, so one noted during a delay waits for the next text output.
void Console::Delay(uint16_t milliseconds) {
  if (Trace* trace = services_.GetTrace()) trace->Console(services_.Now(), "delay " + std::to_string(milliseconds));
  // A plain wait of real (here virtual) time: no calibrated loop to overflow.
  services_.Advance(static_cast<Nanoseconds>(milliseconds) * 1'000'000);
}

bool Console::KeyPressed() {
  // Ctrl+C is DOS's break key: found waiting, it is a break request like Ctrl+Break. A
  // noted break counts as a key even if its zero word was taken.
  if (keyboard_.Pending() && (keyboard_.Waiting(0) & 0xFF) == kCtrlC) NoteBreak();
  const bool pending = keyboard_.Pending() || break_requested_;
  if (Trace* trace = services_.GetTrace()) trace->Console(services_.Now(), pending ? "keypressed 1" : "keypressed 0");
  return pending;
}

}  // namespace pc
