// A board's texts and numbers checked as every way in checks them (the board file, the
// editor page's fields): typed text, as UTF-8, to code page 437, and the board's limits,
// each fault in the words the user sees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The characters of UTF-8 text; a malformed sequence gives what its bits say and never
// reads past the text (the callers' text is checked UTF-8 already).
std::vector<char32_t> DecodeUtf8(std::string_view text);

// A character as a message names it: 'é' (U+00E9); a control character by its code alone.
std::string CharacterName(char32_t c);

struct TextFault {
  size_t index = 0;  // of the character at fault, from 0
  std::string message;
};

// `chars` in code page 437 into `out`. `line`: an exit line, where the codes the console
// acts on are refused too. The fault of the first character that cannot be, if any.
std::optional<TextFault> ToCp437(const std::vector<char32_t>& chars, bool line, std::vector<uint8_t>& out);

// Empty when the value is within the board's limits, otherwise what is wrong.
std::string ScrollLengthFault(size_t length);
std::string LineLengthFault(size_t length);
std::string RowFault(int64_t row);

// Of the empty line that, after a line on the last row, would scroll the screen.
std::string LineEndingOffScreenFault();

// Empty when the music kit plays `song`, given by the name `name`; otherwise why not.
std::string SongFault(const std::string& name, const std::vector<uint8_t>& song);

}  // namespace host
