/*
 * Turns a text frame into lines for a terminal, with ANSI colour sequences if asked. AnsiText uses
 * UsedColumns first to find the rows to keep and then to cut each row's tail, and writes a colour
 * sequence only where the attribute changes. Blankness and colour both get the background from
 * Background, so a cell dropped as blank is one whose background Sgr would leave at the terminal's
 * default.
 */
#include "host/text/ansi_text.h"

#include <array>
#include <string_view>

#include "host/text/cp437.h"

namespace host {

namespace {

// The PC's colour order (blue is bit 0, red bit 2) against ANSI's (red is bit 0).
constexpr std::array<int, 8> kAnsiColour = {0, 4, 2, 6, 1, 5, 3, 7};

struct Cell {
  uint8_t ch;
  uint8_t attribute;
};

Cell CellAt(const pc::Frame& frame, int column, int row) {
  const uint16_t cell = frame.cells[static_cast<size_t>(row * frame.columns + column)];
  return {static_cast<uint8_t>(cell & 0xFF), static_cast<uint8_t>(cell >> 8)};
}

int Background(const pc::Frame& frame, uint8_t attribute) {
  // With blinking on, bit 7 blinks the character; with it off, it brightens the background.
  const bool blink_mode = (frame.attribute_mode & 0x08) != 0;
  // Attribute 9Fh gives background 1 (blue) with blinking on and 9 (bright blue) with it off.
  return blink_mode ? (attribute >> 4) & 0x07 : attribute >> 4;
}

bool IsBlank(const pc::Frame& frame, Cell cell) {
  const bool empty_glyph = cell.ch == 0x00 || cell.ch == 0x20 || cell.ch == 0xFF;
  return empty_glyph && Background(frame, cell.attribute) == 0;
}

// Each sequence begins with a reset, so nothing carries over from the cell before. Attribute 1Eh,
// yellow on blue, gives ESC[0;93;44m.
std::string Sgr(const pc::Frame& frame, uint8_t attribute) {
  const int foreground = attribute & 0x0F;
  const int background = Background(frame, attribute);
  if (foreground == 7 && background == 0) return "\x1b[0m";
  std::string sgr = "\x1b[0;";
  sgr += std::to_string((foreground >= 8 ? 90 : 30) + kAnsiColour[static_cast<size_t>(foreground & 7)]);
  if (background == 0) {
    sgr += ";49";
  } else {
    sgr += ';';
    sgr += std::to_string((background >= 8 ? 100 : 40) + kAnsiColour[static_cast<size_t>(background & 7)]);
  }
  return sgr + "m";
}

}  // namespace

int UsedColumns(const pc::Frame& frame, int row) {
  int used = 0;
  for (int column = 0; column < frame.columns; ++column) {
    if (!IsBlank(frame, CellAt(frame, column, row))) used = column + 1;
  }
  return used;
}

bool TerminalTakesColours(const char* no_color, const char* term) {
  if (no_color != nullptr && no_color[0] != '\0') return false;
  return term == nullptr || std::string_view(term) != "dumb";
}

std::string AnsiText(const pc::Frame& text_frame, bool colours) {
  const pc::Frame& f = text_frame;
  int first = -1;
  int last = -1;
  for (int row = 0; row < f.rows; ++row) {
    if (UsedColumns(f, row) == 0) continue;
    if (first < 0) first = row;
    last = row;
  }
  std::string out;
  if (first < 0) return out;
  for (int row = first; row <= last; ++row) {
    const int used = UsedColumns(f, row);
    // No attribute byte equals -1, so the first cell of each row gets its sequence again after the
    // reset that ended the row above.
    int current = -1;
    for (int column = 0; column < used; ++column) {
      const Cell cell = CellAt(f, column, row);
      if (colours && cell.attribute != current) {
        out += Sgr(f, cell.attribute);
        current = cell.attribute;
      }
      out += Cp437ToUtf8(cell.ch);
    }
    out += colours ? "\x1b[0m\n" : "\n";
  }
  return out;
}

}  // namespace host
