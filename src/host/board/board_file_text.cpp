/*
 * Writes a board as TOML text, turning its code page 437 texts into UTF-8 and quoting them so that
 * the parser restores the same characters.
 */
#include "host/board/board_file_text.h"

#include <cstdio>

#include "host/text/cp437.h"

namespace host {

namespace {

// A TOML basic string: quotes, backslashes and controls escaped, every other byte of the
// UTF-8 as it is.
std::string Quoted(const std::string& utf8) {
  std::string out = "\"";
  for (size_t i = 0; i < utf8.size(); ++i) {
    // As a plain char, a UTF-8 byte from 80h up may be negative, and would then pass the test for
    // controls below.
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b == '"' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
    } else if (b < 0x20 || b == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(b));
      out += escape;
    } else {
      out += static_cast<char>(b);
    }
  }
  return out + '"';
}

}  // namespace

std::string BoardFileText(const Board& board) {
  std::string text = "# A board for bbsintro: bbsintro --board FILE, or open it in the page's editor.\n\n";
  text += "scroll = " + Quoted(Cp437TextToUtf8(board.scroll)) + "\n";
  // Both top-level keys must precede the first [[line]]: in TOML, a key after a table header
  // belongs to that table.
  if (!board.song.empty()) text += "song = " + Quoted(board.song_file) + "\n";
  for (const BoardLine& line : board.lines) {
    text += "\n[[line]]\nrow = " + std::to_string(line.row) + "\ntext = " + Quoted(Cp437TextToUtf8(line.text)) + "\n";
  }
  return text;
}

}  // namespace host
