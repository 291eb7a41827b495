#include "intro/assets/song_image.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "pc/music/hsc_format.h"

namespace {

using pc::hsc::CellOffset;
using pc::hsc::kOrderOffset;
using pc::hsc::kPatternOffset;
using pc::hsc::kPatternSize;
using pc::hsc::kRecordSize;
constexpr size_t kLead = 1;
constexpr size_t kArpeggio = 2;
constexpr size_t kEcho = 3;
constexpr size_t kFirstDrum = 6;

uint8_t NoteByte(size_t pattern, size_t row, size_t channel) {
  return SongImage[CellOffset(pattern, row, channel)];
}
uint8_t EffectByte(size_t pattern, size_t row, size_t channel) {
  return SongImage[CellOffset(pattern, row, channel) + 1];
}

TEST(SongImage, HoldsInstrumentsOrderListAndTwoWholePatterns) {
  EXPECT_EQ(SongImage.size(), 3891u);
  EXPECT_EQ(SongImage.size(), kPatternOffset + 2 * kPatternSize);
}

TEST(SongImage, OrderListPlaysPatternsZeroAndOneThenStartsAgain) {
  EXPECT_EQ(SongImage[kOrderOffset + 0], 0);
  EXPECT_EQ(SongImage[kOrderOffset + 1], 1);
  EXPECT_EQ(SongImage[kOrderOffset + 2], 0xFF);
  for (size_t p = 3; p < 51; ++p) {
    const uint8_t entry = SongImage[kOrderOffset + p];
    EXPECT_TRUE(entry <= 7 || entry == 0xFF) << "position " << p;
  }
}

TEST(SongImage, InstrumentsZeroToEightSetTheRestZero) {
  for (size_t n = 0; n < 128; ++n) {
    bool any = false;
    for (size_t i = 0; i < kRecordSize; ++i) any = any || SongImage[kRecordSize * n + i] != 0;
    EXPECT_EQ(any, n < 9) << "instrument " << n;
  }
  for (size_t n = 0; n < 9; ++n) {
    const uint8_t* record = &SongImage[kRecordSize * n];
    // Only the echo is detuned, and only through the high four bits that players read.
    EXPECT_EQ(record[11] & 0x0F, 0) << "instrument " << n;
    EXPECT_EQ(record[11] != 0, n == kEcho) << "instrument " << n;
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
        EXPECT_TRUE(note <= 0x60 || note == 0x7F) << p << "/" << r << "/" << c;
        if (note >= 0x01 && note <= 0x60) ++notes;
      }
    }
    EXPECT_GE(notes, 8) << "channel " << c;
  }
}

// Every channel but the legato lead, its echo and the level-holding arpeggio keys a note off
// in a row of its own before its next note, also across the loop, so each note gets a fresh
// attack however close together the player's key-off and key-on writes reach the chip.
TEST(SongImage, RetriggeredChannelsKeyOffBeforeEveryNote) {
  for (size_t c = 0; c < 9; ++c) {
    if (c == kLead || c == kEcho || c == kArpeggio) continue;
    bool sounding = false;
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

// The second half answers the first instead of repeating it, and the lead never plays the
// same bar twice.
TEST(SongImage, HalvesDifferAndNoLeadBarRepeats) {
  size_t differing = 0;
  for (size_t r = 0; r < 64; ++r) {
    bool same = true;
    for (size_t c = 0; c < 9; ++c) same = same && NoteByte(0, r, c) == NoteByte(1, r, c);
    if (!same) ++differing;
  }
  EXPECT_GE(differing, 48u);  // 75 % of the rows
  for (size_t a = 0; a < 8; ++a) {
    for (size_t b = a + 1; b < 8; ++b) {
      bool same = true;
      for (size_t r = 0; r < 16; ++r) {
        same = same && NoteByte(a / 4, a % 4 * 16 + r, kLead) == NoteByte(b / 4, b % 4 * 16 + r, kLead);
      }
      EXPECT_FALSE(same) << "lead bars " << a + 1 << " and " << b + 1;
    }
  }
}

// Every pitched note is in A minor, its raised seventh G# included.
TEST(SongImage, PitchedNotesStayInTheKey) {
  constexpr std::array<bool, 12> kInKey = {true, false, true, false, true, true,  // C D E F
                                           false, true, true, true, false, true};  // G G# A B
  for (size_t p = 0; p < 2; ++p) {
    for (size_t r = 0; r < 64; ++r) {
      for (size_t c = 0; c < kFirstDrum; ++c) {
        const uint8_t note = NoteByte(p, r, c);
        if (note < 0x01 || note > 0x60) continue;
        EXPECT_TRUE(kInKey[(note - 1) % 12]) << p << "/" << r << "/" << c;
      }
    }
  }
}

}  // namespace
