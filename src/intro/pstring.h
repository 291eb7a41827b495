// The run-time's strings: a length byte and room for 255 characters, as the program
// keeps its texts.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

struct PString {
  uint8_t length = 0;
  std::array<uint8_t, 255> chars{};  // chars[0] is position 1

  // The character at position i, counted from 1.
  constexpr uint8_t At(uint16_t i) const { return chars[static_cast<uint8_t>(i - 1)]; }
};

// Joins pieces into one text at compile time, keeping at most 255 characters (the texts'
// static_asserts catch a miscount).
constexpr PString JoinText(std::initializer_list<std::string_view> pieces) {
  PString s;
  uint16_t length = 0;
  for (std::string_view piece : pieces) {
    for (char c : piece) {
      if (length == 255) break;
      s.chars[length++] = static_cast<uint8_t>(c);
    }
  }
  s.length = static_cast<uint8_t>(length);
  return s;
}

constexpr PString MakePString(std::string_view text) { return JoinText({text}); }
