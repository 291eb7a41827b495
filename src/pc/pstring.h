// The run-time's strings: a length byte and room for 255 characters, as the program
// keeps its texts.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

struct PString {
  uint8_t length = 0;
  std::array<uint8_t, 255> chars{};  // chars[0] is position 1

  // The character at position i, counted from 1.
  constexpr uint8_t At(uint16_t i) const { return chars[static_cast<uint8_t>(i - 1)]; }
};

constexpr PString MakePString(std::string_view text) {
  PString s;
  s.length = static_cast<uint8_t>(text.size() > 255 ? 255 : text.size());
  for (uint16_t i = 0; i < s.length; ++i) s.chars[i] = static_cast<uint8_t>(text[i]);
  return s;
}
