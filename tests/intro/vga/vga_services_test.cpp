// The VGA services as the adapter sees them: the fade's 64 retrace-paced passes over the
// DAC (read back, lower each non-zero component, write), its access order, and pixel
// offsets through the row table.
#include "intro/vga/vga_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "pc/dos.h"
#include "pc/machine.h"

namespace {

using Rgb = std::array<uint8_t, 3>;

// One access to the DAC ports as the trace shows it, folded reads counted out.
struct DacAccess {
  // Time at the head of the trace line. Accesses unfolded from one folded line all get this same
  // time.
  pc::Nanoseconds t;
  bool out;
  uint16_t port;
  uint8_t value;
};

// Flush comes first, so that whatever the trace still holds back is in its lines before they are
// parsed. The order of the result is the order of the accesses.
std::vector<DacAccess> DacAccesses(pc::MemoryTrace& trace) {
  trace.Flush();
  std::vector<DacAccess> accesses;
  for (const std::string& text : trace.lines) {
    std::istringstream in(text);
    pc::Nanoseconds t = 0;
    std::string kind, port, value, count;
    in >> t >> kind >> port >> value >> count;
    // Ports are compared as the lower-case hex text of the trace. The skip has to come before the
    // std::stoul calls below, because lines of other kinds carry words there that are no hex
    // numbers.
    if ((kind != "OUT" && kind != "IN") || (port != "3c7" && port != "3c8" && port != "3c9")) continue;
    // The optional last field is one mark character and a repeat count. Without it the line stands
    // for a single access; with a 3 after the mark it yields three equal entries.
    const uint64_t n = count.empty() ? 1 : std::stoull(count.substr(1));
    for (uint64_t k = 0; k < n; ++k) {
      accesses.push_back({t, kind == "OUT", static_cast<uint16_t>(std::stoul(port, nullptr, 16)),
                          static_cast<uint8_t>(std::stoul(value, nullptr, 16))});
    }
  }
  return accesses;
}

class VgaServicesTest : public ::testing::Test {
 protected:
  VgaServicesTest() : m(std::make_unique<pc::Machine>()), scope(*m) { m->SetTrace(&trace); }

  const pc::VgaTiming& Timing() { return m->Vga().Timing(); }
  // A palette entry as another program left it, set through the DAC's ports untraced.
  void PresetDac(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    // Untraced, because the tests count DAC accesses exactly and these four writes per entry would
    // be counted as the fade's.
    m->SetTrace(nullptr);
    // The index must go to 3C8h first. The DAC then takes three writes to 3C9h as red, green and
    // blue of that entry.
    for (const auto& [port, value] : {std::pair<uint16_t, uint8_t>{0x3C8, index}, {0x3C9, red}, {0x3C9, green}, {0x3C9, blue}}) {
      m->PortOut(port, value);
    }
    m->SetTrace(&trace);
  }
  int64_t Frame() { return Timing().FrameAt(m->Now()); }

  // The declaration order matters: the trace is destroyed last, so the machine never outlives the
  // trace it points to, and the scope is built after the machine it refers to and goes before it.
  pc::MemoryTrace trace;
  std::unique_ptr<pc::Machine> m;
  pc::MachineScope scope;
};

// Entry 5 has the largest component value, a middle one and a zero. Entries 4 and 6 are its
// neighbours and show whether the fade strays outside its range.
TEST_F(VgaServicesTest, FadeLowersEveryNonZeroComponentByOnePerPass) {
  PresetDac(4, 1, 2, 3);
  PresetDac(5, 63, 20, 0);
  PresetDac(6, 4, 5, 6);
  const int64_t start_frame = Frame();
  FadeToBlack(5, 5);

  const std::vector<DacAccess> accesses = DacAccesses(trace);
  // One entry takes eight accesses a pass: the read index, three reads, the write index and three
  // writes. This is an ASSERT because the loop below indexes the list without checking.
  ASSERT_EQ(accesses.size(), 64u * 8u);
  const Rgb start{63, 20, 0};
  std::vector<Rgb> after;  // the entry after each pass
  for (int pass = 1; pass <= 64; ++pass) {
    SCOPED_TRACE(pass);
    // Within a pass a[0] is the write to 3C7h, a[1] to a[3] are the reads, a[4] is the write to
    // 3C8h and a[5] to a[7] are the writes of the components.
    const DacAccess* a = &accesses[static_cast<size_t>(pass - 1) * 8];
    // Each pass begins right after its own retrace.
    EXPECT_EQ(Timing().FrameAt(a[0].t), start_frame + pass);
    EXPECT_LT(a[0].t - Timing().FrameStart(start_frame + pass), 3'000);
    Rgb read{}, written{};
    for (int c = 0; c < 3; ++c) {
      read[c] = a[1 + c].value;
      written[c] = a[5 + c].value;
      // Green starts at 20: pass 20 reads 1 and writes 0, and from pass 21 on it reads 0 and
      // writes 0 again instead of wrapping below zero.
      const int expected_read = std::max(start[c] - (pass - 1), 0);
      EXPECT_EQ(read[c], expected_read) << "component " << c;
      EXPECT_EQ(written[c], std::max(expected_read - 1, 0)) << "component " << c << ": 0 stays 0";
    }
    after.push_back(written);
  }
  // Index 19 is pass 20, so red is 63 - 20 = 43 and green has just reached 0. Red gets to 0 in
  // pass 63, which leaves pass 64 nothing to lower.
  EXPECT_EQ(after[19], (Rgb{43, 0, 0}));
  EXPECT_EQ(after[61], (Rgb{1, 0, 0}));
  EXPECT_EQ(after[62], (Rgb{0, 0, 0}));
  EXPECT_EQ(after[63], (Rgb{0, 0, 0}));
  EXPECT_EQ(m->Vga().DacEntry(5), (Rgb{0, 0, 0}));
  EXPECT_EQ(m->Vga().DacEntry(4), (Rgb{1, 2, 3})) << "outside the range";
  EXPECT_EQ(m->Vga().DacEntry(6), (Rgb{4, 5, 6})) << "outside the range";
  EXPECT_EQ(Frame(), start_frame + 64);
}

TEST_F(VgaServicesTest, OneEntryIsReadBackThenWritten) {
  PresetDac(5, 63, 20, 0);
  FadeToBlack(5, 5);
  std::vector<std::string> first_pass;
  for (const std::string& line : trace.lines) {
    const std::string rest = line.substr(line.find(' ') + 1);
    if (rest.rfind("OUT 3c", 0) == 0 || rest.rfind("IN 3c9", 0) == 0) first_pass.push_back(rest);
    if (first_pass.size() == 8) break;
  }
  // The reads give 3Fh = 63, 14h = 20 and 0; the writes are 3Eh = 62, 13h = 19 and 0. All three
  // components are read before the first is written.
  EXPECT_EQ(first_pass, (std::vector<std::string>{"OUT 3c7 05", "IN 3c9 3f", "IN 3c9 14", "IN 3c9 00", "OUT 3c8 05",
                                                  "OUT 3c9 3e", "OUT 3c9 13", "OUT 3c9 00"}));
}

TEST_F(VgaServicesTest, AnAllBlackPaletteStillTakes64Retraces) {
  for (int i = 0; i < 256; ++i) PresetDac(static_cast<uint8_t>(i), 0, 0, 0);
  const int64_t start_frame = Frame();
  FadeToBlack(0, 255);
  EXPECT_EQ(Frame(), start_frame + 64);
  // Components that are already 0 are still read and written back, so the count is the full eight
  // accesses for each entry and pass.
  EXPECT_EQ(DacAccesses(trace).size(), 64u * 256u * 8u);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(m->Vga().DacEntry(static_cast<uint8_t>(i)), (Rgb{0, 0, 0})) << i;
}

TEST_F(VgaServicesTest, TheRangeIsSignedAndOnlyItsLow8BitsIndexTheDac) {
  struct Case {
    int16_t first;
    int16_t last;
    std::vector<uint8_t> indexes;  // of every pass, in order
  };
  // The index is the low byte of the signed counter: -2 is FFFEh and gives 254, 260 is 104h and
  // gives 4. In the 32767 case a signed 16-bit counter could never exceed the last value, so a
  // loop relying on that would not end.
  const Case cases[] = {
      {10, 9, {}},                      // first > last: no DAC access
      {255, 0, {}},
      {0, -1, {}},
      {-2, 1, {254, 255, 0, 1}},
      {32766, 32767, {254, 255}},       // up to the largest first/last there is
      {250, 260, {250, 251, 252, 253, 254, 255, 0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << ".." << c.last);
    trace.lines.clear();
    const int64_t start_frame = Frame();
    FadeToBlack(c.first, c.last);
    EXPECT_EQ(Frame(), start_frame + 64) << "64 waits whatever the range";
    EXPECT_LT(m->Now() - Timing().FrameStart(start_frame + 64), 1'000'000);
    std::vector<uint8_t> indexes;
    for (const DacAccess& a : DacAccesses(trace)) {
      // The fade writes 3C7h once for each entry it handles, so these values alone give the order
      // of the entries.
      if (a.out && a.port == 0x3C7) indexes.push_back(a.value);
    }
    std::vector<uint8_t> expected;
    for (int pass = 0; pass < 64; ++pass) expected.insert(expected.end(), c.indexes.begin(), c.indexes.end());
    EXPECT_EQ(indexes, expected);
  }
}

TEST_F(VgaServicesTest, SetMode13hClearsTheFrameAndLoadsTheBiosPalette) {
  // The whole 64 KB segment is made non-zero, so the count of zeros below also covers the bytes
  // after the 64,000 visible pixels.
  std::fill_n(pc::CurrentMachine().Window(kScreenSegment), 0x10000, uint8_t{0x55});
  SetMode13h();
  trace.Flush();
  ASSERT_EQ(trace.lines.size(), 1u);
  EXPECT_EQ(trace.lines[0].substr(trace.lines[0].find(' ') + 1), "BIOS int10 ax=0013 bx=0000 cx=0000 dx=0000");
  const uint8_t* screen = pc::CurrentMachine().Window(kScreenSegment);
  EXPECT_EQ(std::count(screen, screen + 0x10000, 0), 0x10000);
  EXPECT_EQ(m->Mem().Byte(0x40, 0x49), 0x13);
  // Entry 0 black, so the cleared frame stays black; then samples of the standard table.
  const std::pair<int, Rgb> entries[] = {{0, {0, 0, 0}},     {7, {42, 42, 42}},  {16, {0, 0, 0}},   {31, {63, 63, 63}},
                                         {32, {0, 0, 63}},   {36, {63, 0, 63}},  {40, {63, 0, 0}},  {44, {63, 63, 0}},
                                         {48, {0, 63, 0}},   {52, {0, 63, 63}},  {55, {0, 16, 63}}, {56, {31, 31, 63}},
                                         {247, {11, 12, 16}}, {248, {0, 0, 0}}, {255, {0, 0, 0}}};
  for (const auto& [index, rgb] : entries) EXPECT_EQ(m->Vga().DacEntry(static_cast<uint8_t>(index)), rgb) << index;
}

TEST_F(VgaServicesTest, RowOffsetsHoldRowTimes320) {
  InitVgaServices();
  EXPECT_EQ(RowOffsets[0], 0);
  EXPECT_EQ(RowOffsets[1], 320);
  EXPECT_EQ(RowOffsets[100], 32'000);
  EXPECT_EQ(RowOffsets[199], 63'680);
  for (uint16_t y = 1; y < 200; ++y) ASSERT_EQ(RowOffsets[y] - RowOffsets[y - 1], 320) << y;
}

TEST_F(VgaServicesTest, PutPixelStoresAtRowOffsetPlusXWithoutClipping) {
  InitVgaServices();
  struct Case {
    uint16_t x;
    uint16_t y;
    uint16_t offset;
  };
  // Offsets wrap at 16 bits: x 65,535 in row 1 is 65,535 + 320 - 65,536 = 319. Row 199 with x
  // 1,000 gives 64,680, past the visible pixels but still inside the segment.
  const Case cases[] = {
      {0, 0, 0},        {319, 199, 63'999}, {320, 0, 320},  // x past the row: the next row's first pixel
      {0, 199, 63'680}, {65'535, 1, 319},   {1'000, 199, 64'680},
  };
  // The second segment is ordinary memory and shows that the segment argument decides where the
  // pixel goes.
  for (uint16_t segment : {kScreenSegment, uint16_t{0x2000}}) {
    uint8_t* window = pc::CurrentMachine().Window(segment);
    std::fill_n(window, 0x10000, uint8_t{0});
    uint8_t colour = 1;
    for (const Case& c : cases) {
      PutPixel(c.x, c.y, colour, segment);
      EXPECT_EQ(window[c.offset], colour) << std::hex << segment << std::dec << " (" << c.x << ", " << c.y << ")";
      ++colour;
    }
    // The case offsets all differ and no colour is 0, so a store anywhere else, or one that
    // missed, changes this count.
    EXPECT_EQ(std::count_if(window, window + 0x10000, [](uint8_t b) { return b != 0; }),
              static_cast<std::ptrdiff_t>(std::size(cases)));
  }
}

}  // namespace
