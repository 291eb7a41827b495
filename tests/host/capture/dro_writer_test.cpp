// The DRO log: delays as the short and long codes encode them, times rounded without
// drift, the code map of the registers used; read back by the tests' own reader.
#include "host/capture/dro_writer.h"

#include <gtest/gtest.h>
#include <vector>

#include "host/capture/chip_log_reader.h"

namespace {

using host::DroWriter;
using testing_logs::ChipLogContents;
using testing_logs::Joined;

constexpr pc::Nanoseconds kMs = 1'000'000;
constexpr uint8_t kShort = DroWriter::kShortDelayCode;
constexpr uint8_t kLong = DroWriter::kLongDelayCode;

class DroWriterTest : public ::testing::Test {
 protected:
  std::vector<uint8_t> Bytes() { return file_.Bytes(); }
  // Uses EXPECT because ASSERT cannot return from a function with a result; after a failure the
  // caller gets whatever was read so far.
  ChipLogContents Read() {
    ChipLogContents log;
    std::string error;
    EXPECT_TRUE(testing_logs::ReadDro(Bytes(), log, error)) << error;
    return log;
  }
  testing_logs::ScratchFile file_{"dro_writer_test.dro"};
};

TEST_F(DroWriterTest, EncodesEachDelayWithTheShortAndLongCodes) {
  struct Case {
    int64_t gap_ms;
    std::vector<uint8_t> delay;
  };
  // The gaps sit at the edges of the two codes. Short covers 1 to 256 ms and long covers multiples
  // of 256 up to 65536, each stored less one. No code stands for zero, so 512 is a long code
  // alone. 70000 is 65536 + 17 * 256 + 112, hence the bytes 255, 16 and 111.
  const Case cases[] = {
      {0, {}},
      {1, {kShort, 0}},
      {256, {kShort, 255}},
      {257, {kLong, 0, kShort, 0}},
      {512, {kLong, 1}},
      {513, {kLong, 1, kShort, 0}},
      {65536, {kLong, 255}},
      {65537, {kLong, 255, kShort, 0}},
      {70000, {kLong, 255, kLong, 16, kShort, 111}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("gap " + std::to_string(c.gap_ms) + " ms");
    DroWriter writer;
    ASSERT_TRUE(writer.Open(file_.Path()));
    writer.Write(3 * kMs, 0xA0, 0x44);
    writer.Write((3 + c.gap_ms) * kMs, 0xB0, 0x32);
    // Finishing at the time of the last write leaves no delay after it, so the expected bytes end
    // with that write.
    ASSERT_TRUE(writer.Finish((3 + c.gap_ms) * kMs));
    const std::vector<uint8_t> bytes = Bytes();
    // Header 26 bytes, then the code map: A0h, B0h.
    ASSERT_EQ(bytes.size(), 28 + 6 + c.delay.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 26, bytes.begin() + 28), (std::vector<uint8_t>{0xA0, 0xB0}));
    // The first write at 3 ms gives a short delay of 2. The writes then carry their places in the
    // code map, 0 for A0h and 1 for B0h, not the register numbers.
    const std::vector<uint8_t> expected = Joined({{kShort, 2, 0, 0x44}, c.delay, {1, 0x32}});
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 28, bytes.end()), expected);
    EXPECT_EQ(Read().length, 3 + c.gap_ms);
  }
}

TEST_F(DroWriterTest, EveryWriteWithinHalfAMillisecondOfItsTimeOverAnHour) {
  DroWriter writer;
  ASSERT_TRUE(writer.Open(file_.Path()));
  std::vector<pc::Nanoseconds> times;
  for (int64_t tick = 0; tick < 65536; ++tick) {
    // A tick is about 54.925 ms, never a whole number of milliseconds. Rounding each gap to 55 ms
    // by itself would be some 4.9 s off after 65536 ticks, so the half-millisecond bound below
    // holds only if rounding errors do not add up.
    const pc::Nanoseconds t = pc::EventTime(tick, 65536, 1'193'182);
    times.push_back(t);
    writer.Write(t, 0x40, static_cast<uint8_t>(tick));
  }
  ASSERT_TRUE(writer.Finish(times.back() + 1700 * kMs));
  const ChipLogContents log = Read();
  ASSERT_EQ(log.writes.size(), times.size());
  for (size_t i = 0; i < times.size(); ++i) {
    ASSERT_LE(std::abs(log.writes[i].time * kMs - times[i]), kMs / 2) << "write " << i;
    ASSERT_EQ(log.writes[i].value, static_cast<uint8_t>(i));
  }
  // The reader's length is the sum of all delays, so this also needs the 1700 ms after the last
  // write to be in the file.
  EXPECT_EQ(log.length, host::RoundToUnits(times.back() + 1700 * kMs, 1000));
}

TEST_F(DroWriterTest, CodeMapHoldsEachRegisterUsedOnceInOrderOfFirstUse) {
  DroWriter writer;
  ASSERT_TRUE(writer.Open(file_.Path()));
  const uint8_t regs[] = {0x01, 0x20, 0xB0, 0x20, 0x01, 0xF5, 0xB0};
  // Each value is the write's index, which shows below that writes to a repeated register keep
  // their order and none is merged.
  for (size_t i = 0; i < sizeof regs; ++i) writer.Write(0, regs[i], static_cast<uint8_t>(i));
  ASSERT_TRUE(writer.Finish(10 * kMs));
  const std::vector<uint8_t> bytes = Bytes();
  EXPECT_EQ(bytes[20], DroWriter::kHardwareOpl2);
  EXPECT_EQ(bytes[21], DroWriter::kFormatInterleaved);
  // Seven writes use four different registers; the repeats reuse the code of the first use.
  ASSERT_EQ(bytes[25], 4);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 26, bytes.begin() + 30),
            (std::vector<uint8_t>{0x01, 0x20, 0xB0, 0xF5}));
  const ChipLogContents log = Read();
  ASSERT_EQ(log.writes.size(), sizeof regs);
  for (size_t i = 0; i < sizeof regs; ++i) {
    EXPECT_EQ(log.writes[i].reg, regs[i]);
    EXPECT_EQ(log.writes[i].value, i);
  }
  // All writes are at time 0, so the 10 ms come entirely from the delay that Finish adds.
  EXPECT_EQ(log.length, 10);
}

TEST_F(DroWriterTest, TooManyRegistersForTheCodeMapFailsInsteadOfDroppingWrites) {
  DroWriter writer;
  ASSERT_TRUE(writer.Open(file_.Path()));
  // A code is one byte shared with the two delay codes, so 256 registers cannot all have one. The
  // test looks for the failure at Finish, not at the write that overflows the map.
  for (int reg = 0; reg < 256; ++reg) writer.Write(0, static_cast<uint8_t>(reg), 0);
  EXPECT_FALSE(writer.Finish(kMs));
  EXPECT_FALSE(writer.Error().empty());
}

}  // namespace
