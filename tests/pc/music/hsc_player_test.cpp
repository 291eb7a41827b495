#include "pc/music/hsc_player.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace pc {
namespace {

using Write = std::pair<uint8_t, uint8_t>;
using Writes = std::vector<Write>;

using hsc::kOrderOffset;
using hsc::kPatternOffset;
using hsc::kPatternSize;
using hsc::kRecordSize;
constexpr std::array<uint8_t, 9> kMod = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};

// Records every write, and keeps the chip's register file as the writes leave it.
class RecordingChip : public OplWriter {
 public:
  void WriteRegister(uint8_t reg, uint8_t value) override {
    writes.emplace_back(reg, value);
    regs[reg] = value;
  }
  Writes Take() { return std::exchange(writes, {}); }
  Writes writes;
  std::array<uint8_t, 256> regs{};
};

// A hand-made image: instruments, order list and `patterns` patterns, all zero at first.
struct TestSong {
  explicit TestSong(size_t patterns) : bytes(kPatternOffset + kPatternSize * patterns, 0) {}
  void Instrument(size_t n, std::array<uint8_t, kRecordSize> record) {
    for (size_t i = 0; i < kRecordSize; ++i) bytes[kRecordSize * n + i] = record[i];
  }
  void Order(std::vector<uint8_t> entries) {
    for (size_t i = 0; i < entries.size(); ++i) bytes[kOrderOffset + i] = entries[i];
  }
  void Cell(size_t pattern, size_t row, size_t channel, uint8_t note, uint8_t effect = 0) {
    const size_t at = hsc::CellOffset(pattern, row, channel);
    bytes[at] = note;
    bytes[at + 1] = effect;
  }
  std::vector<uint8_t> bytes;
};

constexpr std::array<uint8_t, kRecordSize> kLoud = {0x21, 0x01, 0x00, 0x00, 0xF4, 0xF4,
                                           0x26, 0x26, 0x00, 0x00, 0x00, 0x00};

uint8_t Level(const HscPlayer& p, size_t channel) {
  return p.Status()[HscPlayer::kStatusLevels + channel];
}

void Ticks(HscPlayer& p, OplWriter& chip, int n) {
  for (int i = 0; i < n; ++i) p.Tick(chip);
}

TEST(HscPlayer, PlayInitialisesChipAndLoadsInstrumentK) {
  // Per channel: stored carrier level, modulator level, connection; the level bytes sent.
  struct Case { uint8_t car, mod, conn, car_out, mod_out; };
  const std::array<Case, 9> cases = {{
      {0x00, 0x00, 0x00, 0x00, 0x00},  // KSL 0: unchanged
      {0x50, 0x45, 0x00, 0xD0, 0x45},  // KSL 1 -> 3 on the carrier; FM modulator as stored
      {0xC1, 0xC0, 0x00, 0x41, 0xC0},  // KSL 3 -> 1 on the carrier; FM modulator as stored
      {0xA0, 0x80, 0x01, 0xA0, 0x80},  // KSL 2 stays, additive or not
      {0x3F, 0x47, 0x01, 0x3F, 0xC7},  // additive modulator: KSL 1 -> 3
      {0x7F, 0xC8, 0x0B, 0xFF, 0x48},  // additive modulator: KSL 3 -> 1
      {0x12, 0x34, 0x0E, 0x12, 0x34},
      {0x52, 0x74, 0x0E, 0xD2, 0x74},
      {0x52, 0x74, 0x0F, 0xD2, 0xF4},
  }};
  TestSong song(1);
  for (uint8_t c = 0; c < 9; ++c) {
    song.Instrument(c, {uint8_t(0x10 + c), uint8_t(0x20 + c), cases[c].car, cases[c].mod,
                        uint8_t(0x40 + c), uint8_t(0x50 + c), uint8_t(0x60 + c), uint8_t(0x70 + c),
                        cases[c].conn, uint8_t(c & 3), uint8_t(3 - (c & 3)), 0x00});
  }
  RecordingChip chip;
  HscPlayer player;
  player.Play(song.bytes.data(), song.bytes.size(), chip);
  const Writes w = chip.Take();

  Writes expected = {{0x01, 0x20}, {0x08, 0x40}, {0xBD, 0x00}};
  for (uint8_t c = 0; c < 9; ++c) {
    const uint8_t m = kMod[c], k = uint8_t(m + 3);
    for (Write x : Writes{{uint8_t(0x40 + m), 0x3F}, {uint8_t(0x40 + k), 0x3F},
                          {uint8_t(0x80 + m), 0x0F}, {uint8_t(0x80 + k), 0x0F},
                          {uint8_t(0xB0 + c), 0x00}})
      expected.push_back(x);
  }
  for (uint8_t c = 0; c < 9; ++c) {
    const uint8_t m = kMod[c], k = uint8_t(m + 3);
    for (Write x : Writes{{uint8_t(0xB0 + c), 0x00},
                          {uint8_t(0x20 + k), uint8_t(0x10 + c)},
                          {uint8_t(0x20 + m), uint8_t(0x20 + c)},
                          {uint8_t(0x40 + k), cases[c].car_out},
                          {uint8_t(0x40 + m), cases[c].mod_out},
                          {uint8_t(0x60 + k), uint8_t(0x40 + c)},
                          {uint8_t(0x60 + m), uint8_t(0x50 + c)},
                          {uint8_t(0x80 + k), uint8_t(0x60 + c)},
                          {uint8_t(0x80 + m), uint8_t(0x70 + c)},
                          {uint8_t(0xC0 + c), cases[c].conn},
                          {uint8_t(0xE0 + k), uint8_t(c & 3)},
                          {uint8_t(0xE0 + m), uint8_t(3 - (c & 3))}})
      expected.push_back(x);
  }
  EXPECT_EQ(w, expected);
  EXPECT_TRUE(player.Playing());
  for (uint8_t c = 0; c < 9; ++c) {
    EXPECT_EQ(player.Status()[HscPlayer::kStatusInstruments + c], c);
  }
  EXPECT_EQ(player.Status()[HscPlayer::kStatusSpeed], 2);
}

TEST(HscPlayer, NoteWritesKeyOffThenFrequencyAndBlock) {
  // note byte, record byte 11, effect, expected A0h and B0h.
  struct Case { uint8_t note, fine, effect, a0, b0; };
  const Case cases[] = {
      {0x01, 0x00, 0x00, 0x6B, 0x21},  // C-0: 216Bh
      {0x54, 0x00, 0x00, 0xAE, 0x3A},  // B-6: 3AAEh
      {0x3A, 0x00, 0x00, 0x63, 0x32},  // 3263h
      {0x3A, 0xF3, 0x00, 0x72, 0x32},  // fine tune: upper nibble 15 added to the low byte only
      {0x3A, 0x0F, 0x00, 0x63, 0x32},  // the lower nibble is ignored
      {0x42, 0xF0, 0x1F, 0x04, 0x35},  // F-5 35E5h, slide +16 and fine tune +15 wrap in A0h
      {0x42, 0x00, 0x20, 0xE4, 0x35},  // slide down by 1
  };
  for (const Case& t : cases) {
    for (uint8_t c : {uint8_t{0}, uint8_t{5}, uint8_t{8}}) {
      SCOPED_TRACE(testing::Message() << "note " << int(t.note) << " channel " << int(c));
      TestSong song(1);
      auto record = kLoud;
      record[11] = t.fine;
      song.Instrument(c, record);
      song.Cell(0, 0, c, t.note, t.effect);
      RecordingChip chip;
      HscPlayer player;
      player.Play(song.bytes.data(), song.bytes.size(), chip);
      chip.Take();
      player.Tick(chip);
      const Writes expected = {{uint8_t(0xB0 + c), 0x00}, {uint8_t(0xA0 + c), t.a0},
                               {uint8_t(0xB0 + c), t.b0}};
      EXPECT_EQ(chip.Take(), expected);
    }
  }
}

TEST(HscPlayer, RowsPlayEverySecondTickAndKeyOffKeepsPitch) {
  TestSong song(1);
  song.Cell(0, 0, 2, 0x3A);
  song.Cell(0, 1, 2, 0x7F);        // key off
  song.Cell(0, 2, 2, 0x3A);        // the same note again
  RecordingChip chip;
  HscPlayer player;
  player.Play(song.bytes.data(), song.bytes.size(), chip);
  chip.Take();
  const Writes on = {{0xB2, 0x00}, {0xA2, 0x63}, {0xB2, 0x32}};
  const Writes off = {{0xA2, 0x63}, {0xB2, 0x12}};
  const std::vector<Writes> per_tick = {on, {}, off, {}, on, {}, {}, {}};
  for (size_t t = 0; t < per_tick.size(); ++t) {
    player.Tick(chip);
    EXPECT_EQ(chip.Take(), per_tick[t]) << "tick " << t + 1;
  }
  EXPECT_EQ(player.Status()[HscPlayer::kStatusRow], 3);
}

TEST(HscPlayer, InstrumentChangeKeysOffAndReloadsUnlessSame) {
  TestSong song(1);
  song.Instrument(5, {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x01, 0x02, 0x00});
  song.Cell(0, 0, 3, 0x80, 0x85);  // instrument 5 (low 7 bits)
  song.Cell(0, 1, 3, 0x80, 0x05);  // the same again: skipped
  RecordingChip chip;
  HscPlayer player;
  player.Play(song.bytes.data(), song.bytes.size(), chip);
  chip.Take();
  player.Tick(chip);
  const Writes expected = {{0xB3, 0x00}, {0x2B, 0x11}, {0x28, 0x12}, {0x4B, 0x13},
                           {0x48, 0x14}, {0x6B, 0x15}, {0x68, 0x16}, {0x8B, 0x17},
                           {0x88, 0x18}, {0xC3, 0x19}, {0xEB, 0x01}, {0xE8, 0x02}};
  EXPECT_EQ(chip.Take(), expected);
  EXPECT_EQ(player.Status()[HscPlayer::kStatusInstruments + 3], 5);
  Ticks(player, chip, 2);
  EXPECT_TRUE(chip.Take().empty());
}

TEST(HscPlayer, PatternBreakAndOrderJumps) {
  // Pattern 0 breaks in row 0; position 1 holds the entry under test; the row after the break
  // plays at the position and pattern given.
  struct Case { uint8_t entry, position, pattern; };
  const Case cases[] = {
      {0x02, 1, 2},     // a pattern number
      {0xFF, 0, 0},     // end of song: position 0
      {0x83, 3, 1},     // jump to position 3
      {0x80 + 48, 48, 2},
      {0xB1, 0, 0},     // a target of 49 or more goes to 0
      {0xB2, 0, 0},
      {0xFE, 0, 0},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << "entry " << int(t.entry));
    TestSong song(3);
    std::vector<uint8_t> order(51, 2);
    order[0] = 0;
    order[1] = t.entry;
    order[3] = 1;
    song.Order(order);
    song.Cell(0, 0, 0, 0x00, 0x01);
    RecordingChip chip;
    HscPlayer player;
    player.Play(song.bytes.data(), song.bytes.size(), chip);
    player.Tick(chip);
    EXPECT_EQ(player.Status()[HscPlayer::kStatusPosition], 0);
    EXPECT_EQ(player.Status()[HscPlayer::kStatusPasses], (t.entry & 0x80) ? 1 : 0);
    Ticks(player, chip, 2);
    const auto& s = player.Status();
    EXPECT_EQ(s[HscPlayer::kStatusPosition], t.position);
    EXPECT_EQ(s[HscPlayer::kStatusPattern], t.pattern);
    EXPECT_EQ(s[HscPlayer::kStatusRow], 0);
  }
}

TEST(HscPlayer, PatternEndsAfterRow63AndBreakAfterItsRow) {
  TestSong song(2);
  song.Order({1, 0, 0xFF});
  song.Cell(1, 5, 8, 0x3A, 0x01);  // note and break in row 5 of pattern 1
  song.Cell(0, 0, 8, 0x3B);        // pattern 0, row 0
  RecordingChip chip;
  HscPlayer player;
  player.Play(song.bytes.data(), song.bytes.size(), chip);
  Ticks(player, chip, 11);  // rows 0..5 of pattern 1
  EXPECT_EQ(player.Status()[HscPlayer::kStatusRow], 5);
  EXPECT_EQ(player.Status()[HscPlayer::kStatusNotes + 8], 0x3A);  // the break's row is played
  Ticks(player, chip, 2);
  EXPECT_EQ(player.Status()[HscPlayer::kStatusPattern], 0);
  EXPECT_EQ(player.Status()[HscPlayer::kStatusNotes + 8], 0x3B);
  Ticks(player, chip, 126);  // rows 1..63 of pattern 0
  EXPECT_EQ(player.Status()[HscPlayer::kStatusRow], 63);
  Ticks(player, chip, 2);    // FFh: back to position 0, pattern 1
  EXPECT_EQ(player.Status()[HscPlayer::kStatusPosition], 0);
  EXPECT_EQ(player.Status()[HscPlayer::kStatusPattern], 1);
  EXPECT_EQ(player.Status()[HscPlayer::kStatusPasses], 1);
}

// A chip that notes where the player says it is at each write.
class PlaceRecordingChip : public OplWriter {
 public:
  void WriteRegister(uint8_t, uint8_t) override {
    const HscPlayer::RowPlaying r = player->Row();
    places.push_back({r.rows_played, r.position, r.row, player->Status()[HscPlayer::kStatusRow]});
  }
  struct Place {
    uint32_t rows_played;
    uint8_t position, row, status_row;
  };
  const HscPlayer* player = nullptr;
  std::vector<Place> places;
};

TEST(HscPlayer, RowBeingPlayedIsKnownFromItsFirstWrite) {
  TestSong song(1);
  song.Order({0, 0xFF});
  song.Cell(0, 0, 0, 0x30);
  song.Cell(0, 1, 0, 0x31, 0x01);  // break after row 1: back to position 0, row 0
  PlaceRecordingChip chip;
  HscPlayer player;
  chip.player = &player;
  player.Play(song.bytes.data(), song.bytes.size(), chip);
  chip.places.clear();
  Ticks(player, chip, 8);  // rows 0, 1, 0, 1 at ticks 1, 3, 5, 7
  ASSERT_EQ(chip.places.size(), 4u * 3u);  // each row: key off, A0h, B0h
  for (size_t i = 0; i < chip.places.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& p = chip.places[i];
    EXPECT_EQ(p.rows_played, i / 3 + 1);
    EXPECT_EQ(p.position, 0);
    EXPECT_EQ(p.row, (i / 3) % 2);
    EXPECT_EQ(p.status_row, i < 3 ? 0 : 1 - (i / 3) % 2) << "the status shows the row only after the tick";
  }
  EXPECT_EQ(player.Row().rows_played, 4u);
  player.Play(song.bytes.data(), song.bytes.size(), chip);
  EXPECT_EQ(player.Row().rows_played, 0u);
}

TEST(HscPlayer, LevelOfFullLoudnessNoteFallsOnePerTick) {
  TestSong song(1);
  song.Instrument(4, kLoud);
  song.Cell(0, 0, 4, 0x30);
  song.Cell(0, 1, 4, 0x7F);  // a key-off leaves the level alone
  RecordingChip chip;
  HscPlayer player;
  player.Play(song.bytes.data(), song.bytes.size(), chip);
  for (size_t c = 0; c < 9; ++c) EXPECT_EQ(Level(player, c), 255);
  player.Tick(chip);
  EXPECT_EQ(Level(player, 4), 15);
  EXPECT_EQ(Level(player, 3), 255);  // before any note
  for (int n = 14; n >= 0; --n) {
    player.Tick(chip);
    EXPECT_EQ(Level(player, 4), n);
  }
  player.Tick(chip);
  EXPECT_EQ(Level(player, 4), 255);
  Ticks(player, chip, 10);
  EXPECT_EQ(Level(player, 4), 255);
}

TEST(HscPlayer, LevelFromTheTotalLevelsWrittenForTheNote) {
  // Stored carrier level, modulator level, connection, effect; the level at the note's tick.
  struct Case { uint8_t car, mod, conn, effect, level; };
  const Case cases[] = {
      {0x00, 0x00, 0x00, 0x00, 15},  // 128 / 8 = 16, at most 15
      {0x10, 0x28, 0x00, 0x00, 9},   // (128 - 16 - 40) / 8
      {0x3F, 0x3F, 0x01, 0x00, 0},   // (128 - 126) / 8
      {0x50, 0xE8, 0x00, 0x00, 9},   // KSL bits do not count
      {0x00, 0x08, 0x00, 0xA8, 11},  // Axh: carrier 32, (128 - 32 - 8) / 8
      {0x00, 0x00, 0x00, 0xB4, 14},  // Bxh: modulator 16
      {0x00, 0x00, 0x01, 0xC2, 14},  // Cxh additive: both 8
      {0x00, 0x00, 0x00, 0xC4, 14},  // Cxh FM: carrier only, 16
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << "levels " << int(t.car) << " " << int(t.mod));
    TestSong song(1);
    auto record = kLoud;
    record[2] = t.car;
    record[3] = t.mod;
    record[8] = t.conn;
    song.Instrument(7, record);
    song.Cell(0, 0, 7, 0x30, t.effect);
    RecordingChip chip;
    HscPlayer player;
    player.Play(song.bytes.data(), song.bytes.size(), chip);
    player.Tick(chip);
    EXPECT_EQ(Level(player, 7), t.level);
  }
}

TEST(HscPlayer, FadeScalesCarrierAndAdditiveModulatorKeepingKsl) {
  TestSong song(1);
  auto fm = kLoud;
  fm[2] = 0x4A;  // carrier: KSL 1 (chip 3), TL 10
  fm[3] = 0x45;  // FM modulator: never faded, sent as stored
  song.Instrument(0, fm);
  auto additive = kLoud;
  additive[2] = 0x80;  // KSL 2, TL 0
  additive[3] = 0xCA;  // KSL 3 (chip 1), TL 10
  additive[8] = 0x01;
  song.Instrument(1, additive);
  RecordingChip chip;
  HscPlayer player;
  player.Play(song.bytes.data(), song.bytes.size(), chip);
  Ticks(player, chip, 3);
  chip.Take();
  player.Fade();
  EXPECT_TRUE(chip.writes.empty());
  EXPECT_EQ(player.Status()[HscPlayer::kStatusFadeLevel], 0);

  // Fade level; chip bytes of ch 0 carrier, ch 1 carrier, ch 1 modulator.
  // volume (63 - TL) * (63 - L) / 63, rounded down: TL 10 -> 53, TL 0 -> 63.
  struct Case { int level; uint8_t car0, car1, mod1; };
  const Case cases[] = {
      {1, 0xC0 | 11, 0x80 | 1, 0x40 | 11},   // 52, 62
      {32, 0xC0 | 37, 0x80 | 32, 0x40 | 37},  // 26, 31
      {63, 0xC0 | 63, 0x80 | 63, 0x40 | 63},  // 0
  };
  int level = 0;
  for (const Case& t : cases) {
    Ticks(player, chip, t.level - level);
    level = t.level;
    EXPECT_EQ(player.Status()[HscPlayer::kStatusFadeLevel], t.level);
    EXPECT_EQ(chip.regs[0x43], t.car0) << "L " << t.level;
    EXPECT_EQ(chip.regs[0x44], t.car1) << "L " << t.level;
    EXPECT_EQ(chip.regs[0x41], t.mod1) << "L " << t.level;
    EXPECT_EQ(chip.regs[0x40], 0x45) << "L " << t.level;
  }
  for (const Write& w : chip.Take()) EXPECT_NE(w.first, 0x40);  // FM modulator untouched
  Ticks(player, chip, 5);
  EXPECT_EQ(player.Status()[HscPlayer::kStatusFadeLevel], 63);
  EXPECT_TRUE(chip.Take().empty());  // no volume writes once the fade is complete
}

TEST(HscPlayer, StopAfterFadeLeavesEveryVoiceSilent) {
  TestSong song(1);
  for (uint8_t c = 0; c < 9; ++c) {
    auto record = kLoud;
    record[6] = 0x00;  // release rate 0: a key-off alone would keep sounding
    song.Instrument(c, record);
    song.Cell(0, 0, c, uint8_t(0x20 + c));
  }
  RecordingChip chip;
  HscPlayer player;
  player.Play(song.bytes.data(), song.bytes.size(), chip);
  Ticks(player, chip, 10);
  player.Fade();
  Ticks(player, chip, 55);
  player.Stop(chip);
  EXPECT_FALSE(player.Playing());
  EXPECT_EQ(player.Status()[HscPlayer::kStatusPlaying], 0);
  for (uint8_t c = 0; c < 9; ++c) {
    const uint8_t m = kMod[c];
    EXPECT_EQ(chip.regs[0xB0 + c] & 0x20, 0) << "channel " << int(c);
    EXPECT_EQ(chip.regs[0x40 + m] & 0x3F, 0x3F);
    EXPECT_EQ(chip.regs[0x43 + m] & 0x3F, 0x3F);
    EXPECT_EQ(chip.regs[0x80 + m] & 0x0F, 0x0F);
    EXPECT_EQ(chip.regs[0x83 + m] & 0x0F, 0x0F);
    EXPECT_EQ(Level(player, c), 255);
  }
  chip.Take();
  Ticks(player, chip, 100);
  EXPECT_TRUE(chip.Take().empty());
}

TEST(HscPlayer, MissingPatternPlaysAsEmptyRows) {
  TestSong song(1);               // holds pattern 0 only
  song.Order({0, 5, 0x7F, 0xFF});  // 5 and 7Fh are not in the image
  song.Cell(0, 0, 0, 0x30, 0x01);
  RecordingChip chip;
  HscPlayer player;
  player.Play(song.bytes.data(), song.bytes.size(), chip);
  player.Tick(chip);
  chip.Take();
  Ticks(player, chip, 2 * 64 * 2);  // positions 1 and 2: 128 empty rows
  EXPECT_TRUE(chip.Take().empty());
  EXPECT_EQ(player.Status()[HscPlayer::kStatusPattern], 0x7F);
  Ticks(player, chip, 2);  // FFh: back to pattern 0
  EXPECT_EQ(player.Status()[HscPlayer::kStatusPattern], 0);
  EXPECT_FALSE(chip.Take().empty());
}

TEST(HscPlayer, SmallestImagePlaysSilently) {
  std::vector<uint8_t> image(HscPlayer::kMinSongSize, 0);  // exact size: ASan sees any overrun
  image[kOrderOffset + 1] = 0x80 + 30;
  RecordingChip chip;
  HscPlayer player;
  player.Play(image.data(), image.size(), chip);
  ASSERT_TRUE(player.Playing());
  chip.Take();
  Ticks(player, chip, 5000);
  EXPECT_TRUE(chip.Take().empty());
  EXPECT_TRUE(player.Playing());

  player.Play(image.data(), image.size() - 1, chip);  // too small: not played
  EXPECT_FALSE(player.Playing());
}

}  // namespace
}  // namespace pc
