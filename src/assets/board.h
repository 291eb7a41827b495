// The board the intro advertises. The scroller's message and the exit screen both quote
// it, so its name, number and handles live here once.
#pragma once

#include <array>
#include <initializer_list>
#include <string_view>

#include "pc/pstring.h"

constexpr std::string_view kBoardName = "Copper Lantern";
constexpr std::string_view kBoardNode = "1";
constexpr std::string_view kBoardPhone = "612-555-0147";  // node 1
constexpr std::string_view kSysopHandle = "Wick Wrangler";
constexpr std::array<std::string_view, 4> kCoSysopHandles = {"Ember Jack", "Flint", "Tallow", "Kindle Kate"};
constexpr std::string_view kIntroAuthor = "Flint";
constexpr std::string_view kIntroYear = "1994";

// Joins pieces into one length-prefixed text at compile time; like MakePString it keeps
// at most 255 characters (the texts' static_asserts catch a miscount).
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
