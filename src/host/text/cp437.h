// The PC's character set, code page 437, as Unicode: the one table every host's text
// output takes its characters from (the ANSI printout of the last screen, the page's
// text). The control codes are the glyphs the PC shows for them, not controls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

// The character of code page 437 as UTF-8; NUL is a space, as the screen shows it.
std::string Cp437ToUtf8(uint8_t ch);
// A text of code page 437 as UTF-8, character by character as above.
std::string Cp437TextToUtf8(const std::vector<uint8_t>& text);

// The code of a Unicode character in code page 437, the same table the other way: the
// glyphs of the control codes give those codes, a space gives 20h (never NUL); nullopt for
// a character the code page does not have.
std::optional<uint8_t> UnicodeToCp437(char32_t c);

}  // namespace host
