#include "intro/effects/sine_scroller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "pc/dos.h"
#include "pc/machine.h"
#include "intro/vga/vga_services.h"

namespace {

constexpr uint16_t kFontSegment = 0x2000;  // a test font in conventional memory
constexpr std::array<uint8_t, 8> kBitOrder = {0, 7, 6, 5, 4, 3, 2, 1};

// What one inserted column says about where it came from.
struct Decoded {
  int glyph;
  int bit;
  int term;  // the character term of the colour
};

class ScrollerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_->SetTrace(&trace_);
    SetMode13h();
    GetRomFont();
    InitScroller();
  }
  void TearDown() override { ScrollText = saved_text_; }

  // Rows 0..7 of every glyph are one-hot (row r has only bit r), so an inserted column
  // lights exactly the row of its bit; rows 8..15 are all ink or all blank by the bits
  // of the glyph's code, so the column spells the glyph.
  void InstallDecodingFont() {
    uint8_t* font = pc::CurrentMachine().Window(kFontSegment);
    for (int g = 0; g < 256; ++g) {
      for (int r = 0; r < 8; ++r) font[16 * g + r] = static_cast<uint8_t>(1 << r);
      for (int j = 0; j < 8; ++j) font[16 * g + 8 + j] = ((g >> j) & 1) != 0 ? 0xFF : 0x00;
    }
    RomFont = {kFontSegment, 0};
  }

  static uint8_t Bitmap(int row, int column) { return ScrollBuffer[static_cast<size_t>(row * 320 + column)]; }

  // Decodes bitmap column `column` (written with the decoding font).
  static Decoded DecodeColumn(int column) {
    Decoded d{0, -1, -1};
    for (int r = 0; r < 8; ++r) {
      if (Bitmap(4 + r, column) != 0) {
        EXPECT_EQ(d.bit, -1) << "two bit rows lit";
        d.bit = r;
      }
    }
    if (d.bit < 0) return d;
    d.term = Bitmap(4 + d.bit, column) - 32 - 2 * d.bit;
    for (int j = 0; j < 8; ++j) {
      const uint8_t v = Bitmap(12 + j, column);
      if (v == 0) continue;
      d.glyph |= 1 << j;
      EXPECT_EQ(v, 32 + 8 + j + d.bit + d.term) << "glyph row " << 8 + j;
    }
    return d;
  }

  static void SetText(const std::string& text) { ScrollText = MakePString(text); }

  // A fresh scroller with the decoding font and the message.
  void Restart() {
    InitScroller();
    InstallDecodingFont();
    ScrollText = saved_text_;
  }

  std::unique_ptr<pc::Machine> machine_ = std::make_unique<pc::Machine>();
  pc::MachineScope scope_{*machine_};
  pc::MemoryTrace trace_;
  PString saved_text_ = ScrollText;
};

// Which character and glyph bit step k (from 1) inserts, and the character term, counted
// from the step number alone.
Decoded ExpectedInsert(int k, const PString& text) {
  const int bit = kBitOrder[static_cast<size_t>((k - 1) % 8)];
  if (k <= 8) return {0, bit, 0};
  const int position = (k - 9) / 8 % text.length + 1;
  return {text.At(static_cast<uint16_t>(position)), bit, position % 60};
}

TEST_F(ScrollerTest, SineTablesHoldTheListedEntriesAndSums) {
  EXPECT_EQ(WaveA[0], 20);
  EXPECT_EQ(WaveA[1], 21);
  EXPECT_EQ(WaveA[126], 19);
  EXPECT_EQ(WaveA[53], 39);
  EXPECT_EQ(WaveA[72], 39);
  for (int i = 54; i <= 71; ++i) EXPECT_EQ(WaveA[i], 40) << i;
  EXPECT_EQ(WaveA[178], 1);
  EXPECT_EQ(WaveA[197], 1);
  for (int i = 179; i <= 196; ++i) EXPECT_EQ(WaveA[i], 0) << i;
  EXPECT_EQ(WaveA[250], WaveA[0]);
  EXPECT_EQ(std::accumulate(WaveA.begin(), WaveA.end(), 0), 5020);

  EXPECT_EQ(WaveB[0], 8);
  EXPECT_EQ(WaveB[1], 8);
  EXPECT_EQ(WaveB[2], 9);
  EXPECT_EQ(WaveB[34], 15);
  EXPECT_EQ(WaveB[56], 15);
  for (int i = 35; i <= 55; ++i) EXPECT_EQ(WaveB[i], 16) << i;
  EXPECT_EQ(WaveB[124], 1);
  EXPECT_EQ(WaveB[146], 1);
  for (int i = 125; i <= 145; ++i) EXPECT_EQ(WaveB[i], 0) << i;
  EXPECT_EQ(WaveB[180], WaveB[0]);
  EXPECT_EQ(std::accumulate(WaveB.begin(), WaveB.end(), 0), 1448);
}

TEST_F(ScrollerTest, GetRomFontKeepsTheAddressTheBiosReturns) {
  bool asked = false;
  for (const std::string& line : trace_.lines) {
    if (line.find("BIOS int10 ax=1130 bx=0600") != std::string::npos) asked = true;
  }
  EXPECT_TRUE(asked);
  pc::Registers regs;
  regs.ax = 0x1130;
  regs.bx = 0x0600;
  pc::Int10h(regs);
  EXPECT_EQ(RomFont.segment, regs.es);
  EXPECT_EQ(RomFont.offset, regs.bp);
  EXPECT_NE(RomFont.segment, 0);
}

TEST_F(ScrollerTest, MessageIsTheAdvertisementOf147Characters) {
  ASSERT_EQ(ScrollText.length, 147);
  const std::string text(ScrollText.chars.begin(), ScrollText.chars.begin() + ScrollText.length);
  EXPECT_NE(text.front(), ' ');
  EXPECT_EQ(text.substr(130), "..." + std::string(14, ' '));
  for (char c : text) EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << static_cast<int>(c);
  EXPECT_NE(text.find("555-"), std::string::npos);
}

TEST_F(ScrollerTest, PhasesRunEvenStepsAndWrapWithoutReturningToZero) {
  ScrollerStep();
  // The first step used both phases at 0.
  EXPECT_EQ(ColumnOffsets[0], 8960);
  for (int x = 0; x < 320; ++x) {
    ASSERT_EQ(ColumnOffsets[x], (WaveA[x % 250] + WaveB[x % 180]) * 320 + x) << x;
  }
  EXPECT_EQ(PhaseA, 2);
  EXPECT_EQ(PhaseB, 4);
  for (int step = 2; step <= 400; ++step) {
    ScrollerStep();
    ASSERT_EQ(PhaseA, (2 * step - 2) % 250 + 2) << step;
    ASSERT_EQ(PhaseB, (4 * step - 4) % 180 + 4) << step;
    if (step == 125) { EXPECT_EQ(PhaseA, 250); }
    if (step == 126) { EXPECT_EQ(PhaseA, 2); }
    if (step == 45) { EXPECT_EQ(PhaseB, 180); }
    if (step == 46) { EXPECT_EQ(PhaseB, 4); }
  }
}

TEST_F(ScrollerTest, InsertsGlyphZeroThenEachCharacterFromBitZeroThenSevenDown) {
  InstallDecodingFont();
  SetText("ABC");
  for (int k = 1; k <= 60; ++k) {
    ScrollerStep();
    const Decoded got = DecodeColumn(319);
    const Decoded want = ExpectedInsert(k, ScrollText);
    ASSERT_EQ(got.glyph, want.glyph) << "step " << k;
    ASSERT_EQ(got.bit, want.bit) << "step " << k;
    ASSERT_EQ(got.term, want.term) << "step " << k;
  }
  // Spot checks in the words of the rule: glyph 0 first, then 'A' bit 0, 'A' bit 7, and
  // after 'C' the text starts again at 'A'.
  EXPECT_EQ(ExpectedInsert(8, ScrollText).glyph, 0);
  EXPECT_EQ(ExpectedInsert(9, ScrollText).glyph, 'A');
  EXPECT_EQ(ExpectedInsert(9, ScrollText).bit, 0);
  EXPECT_EQ(ExpectedInsert(10, ScrollText).bit, 7);
  EXPECT_EQ(ExpectedInsert(33, ScrollText).glyph, 'A');
}

// The character term at the positions where it wraps, for the 147-character message and
// for a one-character and a 255-character text.
TEST_F(ScrollerTest, CharacterTermAndTextWrap) {
  std::string long_text;
  for (int i = 0; i < 255; ++i) long_text.push_back(static_cast<char>('!' + i % 90));
  struct Case {
    std::string text;  // empty: the message itself
    std::vector<int> positions;  // character positions (from 1) to look at, in order
    std::vector<int> terms;
  };
  const std::vector<Case> cases = {
      {"", {59, 60, 61, 119, 120, 147, 148}, {59, 0, 1, 59, 0, 27, 1}},
      {"X", {1, 2, 3, 40}, {1, 1, 1, 1}},
      {long_text, {60, 120, 180, 254, 255, 256}, {0, 0, 0, 14, 15, 1}},
  };
  for (const Case& c : cases) {
    Restart();
    if (!c.text.empty()) SetText(c.text);
    const PString text = ScrollText;
    int step = 0;
    for (size_t i = 0; i < c.positions.size(); ++i) {
      // Bit 0 of the n-th character inserted overall comes in step 9 + 8 (n - 1).
      const int target = 9 + 8 * (c.positions[i] - 1);
      while (step < target) {
        ScrollerStep();
        ++step;
      }
      const int position = (c.positions[i] - 1) % text.length + 1;
      const Decoded got = DecodeColumn(319);
      EXPECT_EQ(got.bit, 0) << c.text.size() << " @" << c.positions[i];
      EXPECT_EQ(got.term, c.terms[i]) << c.text.size() << " @" << c.positions[i];
      EXPECT_EQ(got.glyph, text.At(static_cast<uint16_t>(position))) << c.text.size() << " @" << c.positions[i];
      EXPECT_EQ(CharIndex, position);
      EXPECT_EQ(CurrentChar, text.At(static_cast<uint16_t>(position)));
    }
  }
}

// With the ROM font and the message, the whole bitmap after enough steps to fill it is
// the text's glyph columns in order, each column one step older than the one to its right.
TEST_F(ScrollerTest, BitmapHoldsTheMessageGlyphsShiftedOneColumnPerStep) {
  const uint8_t* font = pc::CurrentMachine().Window(RomFont.segment) + RomFont.offset;
  const int steps = 1300;  // past the message's first wrap
  for (int k = 1; k <= steps; ++k) ScrollerStep();
  for (int column = 0; column < 320; ++column) {
    const int k = steps - (319 - column);  // the step that inserted this column
    const Decoded from = ExpectedInsert(k, ScrollText);
    for (int r = 0; r < 16; ++r) {
      const bool ink = ((font[16 * from.glyph + r] >> from.bit) & 1) != 0;
      const int want = ink ? 32 + r + from.bit + from.term : 0;
      ASSERT_EQ(Bitmap(4 + r, column), want) << "column " << column << " glyph row " << r;
    }
  }
  for (int column = 0; column < 320; ++column) {
    for (int r : {0, 1, 2, 3, 20, 21, 22}) ASSERT_EQ(Bitmap(r, column), 0) << r << "," << column;
  }
}

TEST_F(ScrollerTest, ShiftMovesTheGlyphRowsAsOneSpanOnePixelLeft) {
  std::array<uint8_t, 23 * 320> buffer{};
  for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i * 7 + 3);
  const auto before = buffer;
  ShiftScrollBuffer(buffer.data());
  for (size_t i = 0; i < buffer.size(); ++i) {
    const uint8_t want = (i >= 1280 && i <= 6399) ? before[i + 1] : before[i];
    ASSERT_EQ(buffer[i], want) << i;
  }
  // Each glyph row's column 319 now holds the next row's former column 0 (row 19 the 0
  // that starts row 20 in the real bitmap), which the new column then overwrites.
  for (int r = 4; r <= 19; ++r) EXPECT_EQ(buffer[r * 320 + 319], before[(r + 1) * 320]) << r;
}

TEST_F(ScrollerTest, ScrollerStepOverwritesTheWrappedPixelWithTheNewColumn) {
  InstallDecodingFont();
  SetText("A");
  ScrollBuffer[5 * 320] = 99;  // row 5, column 0: moves to row 4, column 319
  ScrollerStep();
  // Step 1 inserts glyph 0 bit 0: row 4 (glyph row 0) is ink.
  EXPECT_EQ(Bitmap(4, 319), 32);
  EXPECT_EQ(Bitmap(5, 319), 0);
}

// Every step the screen shows columns 0..318 of the bitmap at the waves' heights; over a
// whole wave cycle nothing reaches column 319 or rows 79 to 199.
TEST_F(ScrollerTest, BlitPlacesEachColumnAtTheWaveHeightAndStaysInItsBand) {
  uint8_t* screen = machine_->Window(0xA000);
  std::fill_n(screen, 64000, uint8_t{0xEE});
  int lowest_top = 99, highest_top = -1;
  for (int step = 1; step <= 1126; ++step) {
    const int phase_a = step == 1 ? 0 : (2 * step - 4) % 250 + 2;
    const int phase_b = step == 1 ? 0 : (4 * step - 8) % 180 + 4;
    ScrollerStep();
    for (int x = 0; x < 319; ++x) {
      const int top = WaveA[(phase_a + x) % 250] + WaveB[(phase_b + x) % 180];
      lowest_top = std::min(lowest_top, top);
      highest_top = std::max(highest_top, top);
      for (int r = 0; r < 23; ++r) {
        const uint8_t pixel = screen[(top + r) * 320 + x];
        ASSERT_EQ(pixel, Bitmap(r, x)) << "step " << step << " x " << x << " r " << r;
        if (r >= 4 && r <= 19 && pixel != 0) {
          ASSERT_GE(pixel, 32);
          ASSERT_LE(pixel, 113);
        }
      }
    }
  }
  EXPECT_EQ(lowest_top, 0);
  EXPECT_EQ(highest_top, 56);
  for (int y = 0; y < 200; ++y) ASSERT_EQ(screen[y * 320 + 319], 0xEE) << "column 319, row " << y;
  for (int i = 79 * 320; i < 64000; ++i) ASSERT_EQ(screen[i], 0xEE) << "offset " << i;
  for (int r : {0, 1, 2, 3, 20, 21, 22}) {
    for (int x = 0; x < 320; ++x) ASSERT_EQ(Bitmap(r, x), 0);
  }
}

// Offsets are formed in 16 bits: a column whose rows run past FFFFh carries on from the
// window's start. Column x is put at top + x, so that within one blit some columns stay
// below the wrap and the rest cross it, at every row in turn.
TEST_F(ScrollerTest, BlitOffsetsWrapInSixteenBits) {
  for (size_t i = 0; i < ScrollBuffer.size(); ++i) ScrollBuffer[i] = static_cast<uint8_t>(i % 251 + 1);
  const uint16_t last_unwrapped = static_cast<uint16_t>(0xFFFF - 22 * 320);
  for (const uint16_t top : {uint16_t{0}, uint16_t{25'000}, static_cast<uint16_t>(last_unwrapped - 100),
                             uint16_t{0xFF00}, uint16_t{0xFFFF}}) {
    SCOPED_TRACE(top);
    uint8_t* screen = pc::CurrentMachine().Window(0xA000);
    std::fill_n(screen, 0x10000, uint8_t{0});
    for (uint16_t x = 0; x < 320; ++x) ColumnOffsets[x] = static_cast<uint16_t>(top + x);
    BlitScroller();
    for (int x = 0; x < 319; ++x) {
      for (int r = 0; r < 23; ++r) {
        const uint16_t at = static_cast<uint16_t>(top + x + r * 320);
        ASSERT_EQ(screen[at], Bitmap(r, x)) << "column " << x << " row " << r;
      }
    }
    // Column 319 sits at its neighbours' height, yet stays off the screen.
    for (int r = 0; r < 23; ++r) ASSERT_EQ(screen[static_cast<uint16_t>(top + 319 + r * 320)], 0) << "row " << r;
  }
}

}  // namespace
