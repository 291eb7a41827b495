// The DAC as a program reaches it through 3C7h/3C8h/3C9h: one address register and one
// component counter shared by reads and writes, a holding register that keeps a written
// triplet until its blue component, auto-increment after every blue access with a wrap
// from 255 to 0, and 6-bit values. Also what a text snapshot reads of the text page.
#include "pc/vga/vga_adapter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace pc {
namespace {

using Rgb = std::array<uint8_t, 3>;

constexpr uint16_t kReadIndex = 0x3C7;
constexpr uint16_t kWriteIndex = 0x3C8;
constexpr uint16_t kData = 0x3C9;
constexpr uint16_t kPelMask = 0x3C6;

// Entry i holds a triplet that differs from every other entry's.
Rgb Distinct(int i) {
  return {static_cast<uint8_t>(i & 0x3F), static_cast<uint8_t>((i >> 2) & 0x3F),
          static_cast<uint8_t>((63 - i) & 0x3F)};
}

class DacTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 256; ++i) {
      const Rgb c = Distinct(i);
      vga.SetDacEntry(static_cast<uint8_t>(i), c[0], c[1], c[2]);
    }
  }
  void Out(uint16_t port, uint8_t value) { vga.PortWrite(port, value); }
  uint8_t In(uint16_t port) { return vga.PortRead(port); }
  Rgb ReadTriplet() {
    const uint8_t r = In(kData);
    const uint8_t g = In(kData);
    const uint8_t b = In(kData);
    return {r, g, b};
  }
  void WriteTriplet(Rgb c) {
    Out(kData, c[0]);
    Out(kData, c[1]);
    Out(kData, c[2]);
  }

  VgaAdapter vga;
};

TEST_F(DacTest, WritesAutoIncrementAndWrapFrom255To0) {
  Out(kWriteIndex, 254);
  WriteTriplet({1, 2, 3});
  WriteTriplet({4, 5, 6});
  WriteTriplet({7, 8, 9});
  EXPECT_EQ(vga.DacEntry(254), (Rgb{1, 2, 3}));
  EXPECT_EQ(vga.DacEntry(255), (Rgb{4, 5, 6}));
  EXPECT_EQ(vga.DacEntry(0), (Rgb{7, 8, 9}));
  EXPECT_EQ(vga.DacEntry(1), Distinct(1));
  EXPECT_EQ(In(kWriteIndex), 1) << "254 + 3 complete triplets, modulo 256";
}

TEST_F(DacTest, SevenHundredSixtyEightAccessesCoverThePaletteBothWays) {
  Out(kWriteIndex, 0);
  for (int i = 0; i < 256; ++i) WriteTriplet(Distinct(255 - i));
  for (int i = 0; i < 256; ++i) ASSERT_EQ(vga.DacEntry(static_cast<uint8_t>(i)), Distinct(255 - i)) << i;

  Out(kReadIndex, 0);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(ReadTriplet(), Distinct(255 - i)) << i;
}

TEST_F(DacTest, AWrittenEntryChangesOnlyAtItsBlueComponent) {
  Out(kWriteIndex, 40);
  Out(kData, 10);
  EXPECT_EQ(vga.DacEntry(40), Distinct(40));
  Out(kData, 20);
  EXPECT_EQ(vga.DacEntry(40), Distinct(40));
  EXPECT_EQ(In(kWriteIndex), 40) << "the address moves only after blue";
  Out(kData, 30);
  EXPECT_EQ(vga.DacEntry(40), (Rgb{10, 20, 30}));
  EXPECT_EQ(In(kWriteIndex), 41);
}

TEST_F(DacTest, AReadIndexFetchesAtOnceAndTheAddressRunsOneAhead) {
  struct Case {
    uint8_t index;
    uint8_t address_after_write;  // read back from 3C8h
    uint8_t second_entry;
  };
  for (const Case& c : {Case{10, 11, 11}, Case{0, 1, 1}, Case{255, 0, 0}}) {
    SCOPED_TRACE(static_cast<int>(c.index));
    Out(kReadIndex, c.index);
    EXPECT_EQ(In(kWriteIndex), c.address_after_write);
    EXPECT_EQ(ReadTriplet(), Distinct(c.index));
    EXPECT_EQ(In(kWriteIndex), static_cast<uint8_t>(c.address_after_write + 1));
    EXPECT_EQ(ReadTriplet(), Distinct(c.second_entry));
    EXPECT_EQ(In(kWriteIndex), static_cast<uint8_t>(c.address_after_write + 2));
  }
}

TEST_F(DacTest, StateRegisterTellsWhichAddressPortWasWrittenLast) {
  EXPECT_EQ(In(kReadIndex), 0x00);
  Out(kReadIndex, 5);
  EXPECT_EQ(In(kReadIndex), 0x03);
  ReadTriplet();
  Out(kData, 1);  // data accesses do not change the mode
  EXPECT_EQ(In(kReadIndex), 0x03);
  Out(kWriteIndex, 5);
  EXPECT_EQ(In(kReadIndex), 0x00);
  In(kData);
  EXPECT_EQ(In(kReadIndex), 0x00);
}

TEST_F(DacTest, OnlySixBitsAreStoredAndReadsHaveBits7And6Clear) {
  Out(kWriteIndex, 3);
  WriteTriplet({0xFF, 0xC0, 0x7F});
  EXPECT_EQ(vga.DacEntry(3), (Rgb{0x3F, 0x00, 0x3F}));
  Out(kReadIndex, 3);
  EXPECT_EQ(ReadTriplet(), (Rgb{0x3F, 0x00, 0x3F}));
}

TEST_F(DacTest, ThePixelMaskLeavesTheAddressAndCounterAlone) {
  Out(kWriteIndex, 7);
  Out(kData, 1);
  Out(kPelMask, 0x0F);
  EXPECT_EQ(In(kPelMask), 0x0F);
  Out(kData, 2);
  Out(kData, 3);
  EXPECT_EQ(vga.DacEntry(7), (Rgb{1, 2, 3}));
  EXPECT_EQ(In(kReadIndex), 0x00);
}

// The mixed sequences of the single-register model: what a program that breaks the
// "address, then whole triplets of one direction" rule finds.
TEST_F(DacTest, WritesAfterAReadIndexLandOneEntryLater) {
  Out(kReadIndex, 20);
  WriteTriplet({9, 9, 9});
  EXPECT_EQ(vga.DacEntry(20), Distinct(20));
  EXPECT_EQ(vga.DacEntry(21), (Rgb{9, 9, 9}));
}

TEST_F(DacTest, ReadsAfterAWriteIndexGiveTheEntryBefore) {
  for (const auto& [index, expected] : {std::pair{30, 29}, std::pair{0, 255}}) {
    Out(kWriteIndex, static_cast<uint8_t>(index));
    EXPECT_EQ(ReadTriplet(), Distinct(expected)) << index;
  }
}

TEST_F(DacTest, APartialTripletNeverReachesThePalette) {
  // One or two components, then either address port: the counter starts again at red.
  for (int parts = 1; parts <= 2; ++parts) {
    for (uint16_t address_port : {kWriteIndex, kReadIndex}) {
      SCOPED_TRACE(testing::Message() << parts << " component(s), then " << std::hex << address_port);
      SetUp();
      Out(kWriteIndex, 50);
      for (int i = 0; i < parts; ++i) Out(kData, 60);
      Out(address_port, 50);
      const uint8_t target = address_port == kWriteIndex ? 50 : 51;
      WriteTriplet({1, 2, 3});
      EXPECT_EQ(vga.DacEntry(target), (Rgb{1, 2, 3}));
      for (int i = 48; i <= 53; ++i) {
        if (i != target) {
          EXPECT_EQ(vga.DacEntry(static_cast<uint8_t>(i)), Distinct(i)) << i;
        }
      }
    }
  }
}

TEST_F(DacTest, AReadAfterARedWriteTakesTheSharedCounter) {
  Out(kWriteIndex, 60);
  Out(kData, 33);                                  // red, into the holding register
  EXPECT_EQ(In(kData), Distinct(59)[1]) << "the green of the entry being read, 60 - 1";
  Out(kData, 44);                                  // taken as blue: the entry is complete
  EXPECT_EQ(vga.DacEntry(60)[0], 33);
  EXPECT_EQ(vga.DacEntry(60)[2], 44);
  EXPECT_EQ(In(kWriteIndex), 61);
}

TEST_F(DacTest, WritesAfterReadsContinueWhereTheReadsGot) {
  Out(kReadIndex, 100);
  EXPECT_EQ(ReadTriplet(), Distinct(100));
  EXPECT_EQ(ReadTriplet(), Distinct(101));
  WriteTriplet({5, 6, 7});
  EXPECT_EQ(vga.DacEntry(103), (Rgb{5, 6, 7}));
  for (int i : {100, 101, 102, 104}) EXPECT_EQ(vga.DacEntry(static_cast<uint8_t>(i)), Distinct(i)) << i;
}

TEST_F(DacTest, TheHoldingRegisterKeepsTheFetchedEntryForWritesThatFollowReads) {
  // 3C7h n fetches entry n into the holding register; a red read, then green and blue
  // writes complete that register and store it, with n's own red, into entry n + 1.
  Out(kReadIndex, 70);
  EXPECT_EQ(In(kData), Distinct(70)[0]);
  Out(kData, 11);
  Out(kData, 12);
  EXPECT_EQ(vga.DacEntry(71), (Rgb{Distinct(70)[0], 11, 12}));
  EXPECT_EQ(vga.DacEntry(70), Distinct(70));
}

// A text frame's cells start at the CRTC start address (0Ch/0Dh, in cells) and wrap at the
// end of the 32 KiB text page, whatever the start.
TEST(VgaTextSnapshotTest, CellsFollowTheStartAddressAndWrapAtThePageEnd) {
  VgaAdapter vga;
  uint8_t* page = vga.TextMemory();
  for (uint32_t i = 0; i < 0x8000; ++i) page[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  struct Case {
    const char* name;
    int columns, rows;
    uint16_t start;
  };
  const Case cases[] = {
      {"page start", 80, 25, 0},
      {"inside the page", 80, 50, 0x0123},
      {"last cell before the wrap", 80, 25, 0x3FFF},
      {"wrapping part way", 80, 50, 0x3F00},
      {"start beyond the page, taken modulo", 80, 25, 0xC010},
      {"40 columns", 40, 25, 0x3FF0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vga.SetTextLayout(c.columns, c.rows, 16, nullptr);
    vga.SetCrtc(0x0C, static_cast<uint8_t>(c.start >> 8));
    vga.SetCrtc(0x0D, static_cast<uint8_t>(c.start & 0xFF));
    Frame frame;
    vga.Snapshot(frame, 0, 0);
    for (int i = 0; i < c.columns * c.rows; ++i) {
      const uint32_t at = (static_cast<uint32_t>(c.start) + static_cast<uint32_t>(i)) * 2u & 0x7FFFu;
      ASSERT_EQ(frame.cells[i], page[at] | page[at + 1] << 8) << "cell " << i;
    }
  }
}

}  // namespace
}  // namespace pc
