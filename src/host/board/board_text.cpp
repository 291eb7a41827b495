/*
 * Converts typed text to code page 437 and words the faults shared by the board file and the
 * editor fields. DecodeUtf8 comes first and ToCp437 takes its characters, so the index in a fault
 * counts characters, not bytes. The ...Fault functions return an empty string for a good value,
 * which callers test before going on.
 */
#include "host/board/board_text.h"

#include <cstdio>

#include "host/board/board.h"
#include "host/board/song_check.h"
#include "host/text/cp437.h"

namespace host {

std::vector<char32_t> DecodeUtf8(std::string_view text) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The first byte alone decides the length. For é, C3h means two bytes: C3h & 1Fh is 3, and 3
    // << 6 with the low six bits of A9h gives E9h.
    const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
    for (size_t k = 1; k < n && i + k < text.size(); ++k) c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(c);
    // May step past the end when the last sequence is cut short; the loop's condition then stops
    // it.
    i += n;
  }
  return out;
}

std::string CharacterName(char32_t c) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
  // A control character printed raw could break up the one-line message.
  if (c < 0x20 || c == 0x7F) return code;
  // Encodes the character again, the reverse of DecodeUtf8: U+00E9 gives C0h | 3 = C3h, then 80h |
  // 29h = A9h.
  std::string utf8;
  if (c < 0x80) {
    utf8 += static_cast<char>(c);
  } else if (c < 0x800) {
    utf8 += static_cast<char>(0xC0 | (c >> 6));
    utf8 += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    utf8 += static_cast<char>(0xE0 | (c >> 12));
    utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    utf8 += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    utf8 += static_cast<char>(0xF0 | (c >> 18));
    utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    utf8 += static_cast<char>(0x80 | (c & 0x3F));
  }
  return "'" + utf8 + "' (" + code + ")";
}

namespace {

std::string HexCode(uint8_t code) {
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", code);
  return text;
}

}  // namespace

std::optional<TextFault> ToCp437(const std::vector<char32_t>& chars, bool line, std::vector<uint8_t>& out) {
  // After a fault, out holds the characters before it, so it is of use only when no fault is
  // returned.
  out.clear();
  for (size_t i = 0; i < chars.size(); ++i) {
    const std::optional<uint8_t> code = UnicodeToCp437(chars[i]);
    if (!code) {
      return TextFault{i, "character " + std::to_string(i + 1) + ", " + CharacterName(chars[i]) +
                              ", is not in code page 437, the PC's character set"};
    }
    // Asked only for exit lines; the scroll text may hold these codes.
    if (const char* acts = line ? ConsoleControl(*code) : nullptr; acts != nullptr) {
      return TextFault{i, "character " + std::to_string(i + 1) + ", " + CharacterName(chars[i]) + ", is code " +
                              HexCode(*code) + ", which the console takes as " + acts + "; exit lines cannot show it"};
    }
    out.push_back(*code);
  }
  return std::nullopt;
}

std::string ScrollLengthFault(size_t length) {
  if (length >= 1 && length <= kMaxScrollLength) return {};
  return "the scroll text must have 1 to " + std::to_string(kMaxScrollLength) + " characters, not " +
         std::to_string(length);
}

std::string LineLengthFault(size_t length) {
  if (length <= kMaxLineLength) return {};
  return "a line has at most " + std::to_string(kMaxLineLength) + " characters, not " + std::to_string(length);
}

// Takes 64 bits so that the range is tested on the number as given, before callers narrow it to a
// byte.
std::string RowFault(int64_t row) {
  if (row >= 1 && row <= kLastBoardRow) return {};
  return "the row must be 1 to " + std::to_string(kLastBoardRow) +
         " (a line end on row 25 would scroll the screen), not " + std::to_string(row);
}

std::string LineEndingOffScreenFault() {
  return "an empty line after a line on row " + std::to_string(kLastBoardRow) +
         " ends a line on row 25, which scrolls the screen";
}

std::string SongFault(const std::string& name, const std::vector<uint8_t>& song) {
  const std::string reason = CheckSong(song.data(), song.size());
  // The name is put in front only when there is a reason, because callers read any text at all as
  // a fault.
  return reason.empty() ? reason : name + " is no song the music kit can play: " + reason;
}

}  // namespace host
