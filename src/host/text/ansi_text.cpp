#include "host/text/ansi_text.h"

#include <array>

namespace host {

namespace {

// Code page 437 above 7Fh, and the glyphs the PC shows for the control codes.
constexpr std::array<char16_t, 32> kControlGlyphs = {
    u' ',     u'\u263A', u'\u263B', u'\u2665', u'\u2666', u'\u2663', u'\u2660', u'\u2022',
    u'\u25D8', u'\u25CB', u'\u25D9', u'\u2642', u'\u2640', u'\u266A', u'\u266B', u'\u263C',
    u'\u25BA', u'\u25C4', u'\u2195', u'\u203C', u'\u00B6', u'\u00A7', u'\u25AC', u'\u21A8',
    u'\u2191', u'\u2193', u'\u2192', u'\u2190', u'\u221F', u'\u2194', u'\u25B2', u'\u25BC'};

constexpr std::array<char16_t, 128> kHighHalf = {
    u'\u00C7', u'\u00FC', u'\u00E9', u'\u00E2', u'\u00E4', u'\u00E0', u'\u00E5', u'\u00E7',
    u'\u00EA', u'\u00EB', u'\u00E8', u'\u00EF', u'\u00EE', u'\u00EC', u'\u00C4', u'\u00C5',
    u'\u00C9', u'\u00E6', u'\u00C6', u'\u00F4', u'\u00F6', u'\u00F2', u'\u00FB', u'\u00F9',
    u'\u00FF', u'\u00D6', u'\u00DC', u'\u00A2', u'\u00A3', u'\u00A5', u'\u20A7', u'\u0192',
    u'\u00E1', u'\u00ED', u'\u00F3', u'\u00FA', u'\u00F1', u'\u00D1', u'\u00AA', u'\u00BA',
    u'\u00BF', u'\u2310', u'\u00AC', u'\u00BD', u'\u00BC', u'\u00A1', u'\u00AB', u'\u00BB',
    u'\u2591', u'\u2592', u'\u2593', u'\u2502', u'\u2524', u'\u2561', u'\u2562', u'\u2556',
    u'\u2555', u'\u2563', u'\u2551', u'\u2557', u'\u255D', u'\u255C', u'\u255B', u'\u2510',
    u'\u2514', u'\u2534', u'\u252C', u'\u251C', u'\u2500', u'\u253C', u'\u255E', u'\u255F',
    u'\u255A', u'\u2554', u'\u2569', u'\u2566', u'\u2560', u'\u2550', u'\u256C', u'\u2567',
    u'\u2568', u'\u2564', u'\u2565', u'\u2559', u'\u2558', u'\u2552', u'\u2553', u'\u256B',
    u'\u256A', u'\u2518', u'\u250C', u'\u2588', u'\u2584', u'\u258C', u'\u2590', u'\u2580',
    u'\u03B1', u'\u00DF', u'\u0393', u'\u03C0', u'\u03A3', u'\u03C3', u'\u00B5', u'\u03C4',
    u'\u03A6', u'\u0398', u'\u03A9', u'\u03B4', u'\u221E', u'\u03C6', u'\u03B5', u'\u2229',
    u'\u2261', u'\u00B1', u'\u2265', u'\u2264', u'\u2320', u'\u2321', u'\u00F7', u'\u2248',
    u'\u00B0', u'\u2219', u'\u00B7', u'\u221A', u'\u207F', u'\u00B2', u'\u25A0', u'\u00A0'};

// The PC's colour order (blue is bit 0, red bit 2) against ANSI's (red is bit 0).
constexpr std::array<int, 8> kAnsiColour = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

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
  return blink_mode ? (attribute >> 4) & 0x07 : attribute >> 4;
}

bool IsBlank(const pc::Frame& frame, Cell cell) {
  const bool empty_glyph = cell.ch == 0x00 || cell.ch == 0x20 || cell.ch == 0xFF;
  return empty_glyph && Background(frame, cell.attribute) == 0;
}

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

std::string Cp437ToUtf8(uint8_t ch) {
  std::string out;
  if (ch < 0x20) AppendUtf8(out, kControlGlyphs[ch]);
  else if (ch == 0x7F) AppendUtf8(out, u'\u2302');
  else if (ch >= 0x80) AppendUtf8(out, kHighHalf[static_cast<size_t>(ch - 0x80)]);
  else out += static_cast<char>(ch);
  return out;
}

std::string AnsiText(const pc::Frame& text_frame) {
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
    int current = -1;
    for (int column = 0; column < used; ++column) {
      const Cell cell = CellAt(f, column, row);
      if (cell.attribute != current) {
        out += Sgr(f, cell.attribute);
        current = cell.attribute;
      }
      out += Cp437ToUtf8(cell.ch);
    }
    out += "\x1b[0m\n";
  }
  return out;
}

}  // namespace host
