/*
 * Turns a text frame into HTML with one span for each run of cells in a row that share an
 * attribute. PageTextHtml finds the last used row, then walks down from the top, keeping blank
 * rows as empty lines, and passes each character through AppendEscaped so that markup characters
 * show as text.
 */
#include "host/web/page_text.h"

#include <cstdio>

#include "host/text/ansi_text.h"
#include "host/text/cp437.h"
#include "pc/vga/monitor.h"

namespace host::web {

namespace {

std::string CssColour(uint32_t rgb) {
  // Exactly "#", six digits and the closing NUL; the mask below keeps the value within six digits.
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", rgb & 0xFFFFFFu);
  return text;
}

// A blinking character is shown steady: the page text is for reading and copying.
std::string SpanStart(const pc::Frame& frame, uint8_t attribute) {
  const bool blink_mode = (frame.attribute_mode & 0x08) != 0;
  const int background = blink_mode ? (attribute >> 4) & 0x07 : attribute >> 4;
  return "<span style=\"color:" + CssColour(pc::TextColourRgb(frame, attribute & 0x0F)) +
         ";background:" + CssColour(pc::TextColourRgb(frame, background)) + "\">";
}

void AppendEscaped(std::string& out, uint8_t ch) {
  switch (ch) {
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '&': out += "&amp;"; break;
    case '"': out += "&quot;"; break;
    default: out += Cp437ToUtf8(ch); break;
  }
}

}  // namespace

std::string PageTextHtml(const pc::Frame& f) {
  int last = -1;
  for (int row = 0; row < f.rows; ++row) {
    if (UsedColumns(f, row) != 0) last = row;
  }
  std::string out;
  for (int row = 0; row <= last; ++row) {
    const int used = UsedColumns(f, row);
    // While this is -1 no span is open in the row. Each row closes its own span before the line
    // end, and a blank row writes none.
    int current = -1;
    for (int column = 0; column < used; ++column) {
      const uint16_t cell = f.cells[static_cast<size_t>(row * f.columns + column)];
      const auto attribute = static_cast<uint8_t>(cell >> 8);
      if (attribute != current) {
        if (current >= 0) out += "</span>";
        out += SpanStart(f, attribute);
        current = attribute;
      }
      AppendEscaped(out, static_cast<uint8_t>(cell & 0xFFu));
    }
    if (current >= 0) out += "</span>";
    out += '\n';
  }
  return out;
}

}  // namespace host::web
