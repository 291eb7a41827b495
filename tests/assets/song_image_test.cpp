/*
 * Checks the song image byte by byte: its size, order list, instrument records and pattern cells.
 * The tests share the offsets below and read cells through NoteByte and EffectByte, so a change of
 * layout has to be made there.
 */
#include "assets/song_image.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

namespace {

// The offsets follow from the parts: 128 instruments of 12 bytes end at 1536, 51 order bytes end
// at 1587, and a pattern is 64 rows of 9 channels at 2 bytes, 1152. Two patterns end at 3891.
constexpr size_t kOrder = 1536;
constexpr size_t kPatterns = 1587;
constexpr size_t kPatternSize = 1152;

uint8_t NoteByte(size_t pattern, size_t row, size_t channel) {
  return SongImage[kPatterns + kPatternSize * pattern + 18 * row + 2 * channel];
}
uint8_t EffectByte(size_t pattern, size_t row, size_t channel) {
  return SongImage[kPatterns + kPatternSize * pattern + 18 * row + 2 * channel + 1];
}

TEST(SongImage, HoldsInstrumentsOrderListAndTwoWholePatterns) {
  EXPECT_EQ(SongImage.size(), 3891u);
  EXPECT_EQ(SongImage.size(), kPatterns + 2 * kPatternSize);
}

TEST(SongImage, OrderListPlaysPatternsZeroAndOneThenStartsAgain) {
  EXPECT_EQ(SongImage[kOrder + 0], 0);
  EXPECT_EQ(SongImage[kOrder + 1], 1);
  EXPECT_EQ(SongImage[kOrder + 2], 0xFF);
  // Entries behind the FFh are held to the range 0 to 7 or FFh, not to the two patterns present.
  for (size_t p = 3; p < 51; ++p) {
    const uint8_t entry = SongImage[kOrder + p];
    EXPECT_TRUE(entry <= 7 || entry == 0xFF) << "position " << p;
  }
}

TEST(SongImage, InstrumentsZeroToEightSetTheRestZero) {
  for (size_t n = 0; n < 128; ++n) {
    bool any = false;
    for (size_t i = 0; i < 12; ++i) any = any || SongImage[12 * n + i] != 0;
    EXPECT_EQ(any, n < 9) << "instrument " << n;
  }
  for (size_t n = 0; n < 9; ++n) {
    const uint8_t* record = &SongImage[12 * n];
    EXPECT_EQ(record[11], 0) << "no fine tune, instrument " << n;
    EXPECT_EQ(record[2] & 0xC0, 0) << "carrier KSL 0, instrument " << n;
    EXPECT_EQ(record[3] & 0xC0, 0) << "modulator KSL 0, instrument " << n;
    EXPECT_NE(record[4] >> 4, 0) << "carrier attack, instrument " << n;
  }
}

TEST(SongImage, PatternsHoldNotesAndKeyOffsOnlyOnEveryChannel) {
  for (size_t c = 0; c < 9; ++c) {
    int notes = 0;
    for (size_t p = 0; p < 2; ++p) {
      for (size_t r = 0; r < 64; ++r) {
        const uint8_t note = NoteByte(p, r, c);
        EXPECT_EQ(EffectByte(p, r, c), 0) << p << "/" << r << "/" << c;
        // Zero leaves the row without a note and 7Fh is a key-off; 61h to 7Eh and values above 7Fh
        // fail.
        EXPECT_TRUE(note <= 0x60 || note == 0x7F) << p << "/" << r << "/" << c;
        if (note >= 0x01 && note <= 0x60) ++notes;
      }
    }
    EXPECT_GE(notes, 8) << "channel " << c;
  }
}

// Every channel but the lead (1) keys a note off in a row of its own before its next note,
// also across the loop, so each note gets a fresh attack however close together the player's
// key-off and key-on writes reach the chip.
TEST(SongImage, RetriggeredChannelsKeyOffBeforeEveryNote) {
  for (size_t c = 0; c < 9; ++c) {
    if (c == 1) continue;
    bool sounding = false;
    // The second pass starts with sounding as the first left it, so a note still held after row
    // 127 fails at the next note. Row 70 of a pass is pattern 1, row 6.
    for (size_t pass = 0; pass < 2; ++pass) {
      for (size_t i = 0; i < 128; ++i) {
        const uint8_t note = NoteByte(i / 64, i % 64, c);
        if (note == 0x7F) sounding = false;
        if (note >= 0x01 && note <= 0x60) {
          EXPECT_FALSE(sounding) << "channel " << c << " row " << i << " pass " << pass;
          sounding = true;
        }
      }
    }
  }
}

}  // namespace
