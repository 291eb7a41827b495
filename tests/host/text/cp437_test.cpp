// Code page 437 as UTF-8: the characters every host's text output shows.
#include "host/text/cp437.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

namespace host {
namespace {

std::string Utf8(const char8_t* text) { return std::string(reinterpret_cast<const char*>(text)); }

TEST(Cp437Test, CharactersAsUtf8) {
  struct Case {
    uint8_t ch;
    const char8_t* utf8;
  };
  const Case cases[] = {
      {0x00, u8" "}, {0x01, u8"\u263A"}, {0x03, u8"\u2665"}, {0x0D, u8"\u266A"}, {0x10, u8"\u25BA"},
      {0x1F, u8"\u25BC"}, {0x20, u8" "}, {0x41, u8"A"}, {0x7E, u8"~"}, {0x7F, u8"\u2302"},
      {0x80, u8"\u00C7"}, {0x9E, u8"\u20A7"}, {0xA8, u8"\u00BF"}, {0xB0, u8"\u2591"}, {0xB3, u8"\u2502"},
      {0xC4, u8"\u2500"}, {0xC9, u8"\u2554"}, {0xCD, u8"\u2550"}, {0xDB, u8"\u2588"}, {0xDF, u8"\u2580"},
      {0xE1, u8"\u00DF"}, {0xE3, u8"\u03C0"}, {0xF9, u8"\u2219"}, {0xFA, u8"\u00B7"}, {0xFE, u8"\u25A0"},
      {0xFF, u8"\u00A0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp437ToUtf8(c.ch), Utf8(c.utf8)) << std::hex << int{c.ch};
}

// A slip in the table shows as two bytes giving one character: only NUL and the blank
// share theirs.
TEST(Cp437Test, EveryByteHasItsOwnCharacterButNul) {
  std::set<std::string> seen;
  for (int ch = 0; ch < 256; ++ch) {
    const std::string utf8 = Cp437ToUtf8(static_cast<uint8_t>(ch));
    ASSERT_FALSE(utf8.empty()) << ch;
    seen.insert(utf8);
  }
  EXPECT_EQ(seen.size(), 255u);
}

// The way back takes the same table: every code but NUL comes back from its character.
TEST(Cp437Test, CharactersBackToTheirCodes) {
  for (int ch = 1; ch < 256; ++ch) {
    const std::string utf8 = Cp437ToUtf8(static_cast<uint8_t>(ch));
    char32_t c = static_cast<unsigned char>(utf8[0]);
    if (utf8.size() == 2) c = (c & 0x1F) << 6 | (utf8[1] & 0x3F);
    if (utf8.size() == 3) c = (c & 0x0F) << 12 | (utf8[1] & 0x3F) << 6 | (utf8[2] & 0x3F);
    EXPECT_EQ(UnicodeToCp437(c), std::optional<uint8_t>(static_cast<uint8_t>(ch))) << ch;
  }
  EXPECT_EQ(UnicodeToCp437(U' '), std::optional<uint8_t>(0x20));
  for (char32_t missing : {U'\0', U'\n', U'\t', U'\u20AC', U'\u00D8', U'\U0001F600'}) {
    EXPECT_EQ(UnicodeToCp437(missing), std::nullopt) << static_cast<uint32_t>(missing);
  }
}

}  // namespace
}  // namespace host
