// The VGM log: waits and writes as the format encodes them, times rounded without drift,
// the loop point, the header and tag; read back by the tests' own reader.
#include "host/capture/vgm_writer.h"

#include <gtest/gtest.h>
#include <vector>

#include "host/capture/chip_log_reader.h"

namespace {

using testing_logs::ChipLogContents;
using testing_logs::Joined;

// Drives VgmWriter through Open, Write, MarkLoop and Finish on a scratch file and checks what
// lands there. Some tests compare raw command or header bytes, others the log that
// testing_logs::ReadVgm decodes. Times go in as nanoseconds and come out as 44,100 Hz samples, so
// SampleTime converts sample positions for the input. The file is read only after Finish, which is
// given the end time of the log.
constexpr pc::Nanoseconds kNsPerSample = pc::kNanosecondsPerSecond / 44100;  // 22,675 (rounded down)

class VgmWriterTest : public ::testing::Test {
 protected:
  std::vector<uint8_t> Bytes() { return file_.Bytes(); }
  ChipLogContents Read() {
    ChipLogContents log;
    std::string error;
    EXPECT_TRUE(testing_logs::ReadVgm(Bytes(), log, error)) << error;
    return log;
  }
  // The commands between the header and the end command.
  std::vector<uint8_t> Commands() {
    const std::vector<uint8_t> bytes = Bytes();
    // The tag's offset is stored relative to its own field at 0x14, hence the addition. The end
    // command is the single byte before the tag, so the range stops at gd3 - 1. Three offset bytes
    // are enough for logs below 16 MiB.
    const size_t gd3 = 0x14 + (bytes[0x14] | bytes[0x15] << 8 | bytes[0x16] << 16);
    return std::vector<uint8_t>(bytes.begin() + VgmWriter::kHeaderSize, bytes.begin() + static_cast<long>(gd3) - 1);
  }

  using VgmWriter = host::VgmWriter;
  testing_logs::ScratchFile file_{"vgm_writer_test.vgm"};
};

// Rounds down by less than a nanosecond, so rounding to the nearest sample gives the same number
// back: sample 10 becomes 226,757 ns. The product is taken in 128 bits so that large sample
// numbers cannot overflow.
pc::Nanoseconds SampleTime(int64_t sample) {
  return static_cast<pc::Nanoseconds>(static_cast<pc::Int128>(sample) * pc::kNanosecondsPerSecond / 44100);
}

TEST_F(VgmWriterTest, EncodesEachWaitInItsShortestForm) {
  struct Case {
    int64_t gap;  // samples between two writes
    std::vector<uint8_t> wait;
  };
  // 0x70 to 0x7F wait 1 to 16 samples, 0x61 takes a 16-bit count with the low byte first, and 0x62
  // and 0x63 stand for 735 and 882. Longer gaps are split: 200,000 is three times 65,535 plus
  // 3,395, which is 0x0D43.
  const Case cases[] = {
      {0, {}},
      {1, {0x70}},
      {16, {0x7F}},
      {17, {0x61, 17, 0}},
      {735, {0x62}},
      {882, {0x63}},
      {65535, {0x61, 0xFF, 0xFF}},
      {65536, {0x61, 0xFF, 0xFF, 0x70}},
      {65535 + 735, {0x61, 0xFF, 0xFF, 0x62}},
      {200000, {0x61, 0xFF, 0xFF, 0x61, 0xFF, 0xFF, 0x61, 0xFF, 0xFF, 0x61, 0x43, 0x0D}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("gap " + std::to_string(c.gap));
    VgmWriter writer;
    ASSERT_TRUE(writer.Open(file_.Path(), {}));
    writer.Write(SampleTime(10), 0xA0, 0x44);
    writer.Write(SampleTime(10 + c.gap), 0xB0, 0x32);
    // Ending at the time of the last write means no further wait stands before the end command.
    ASSERT_TRUE(writer.Finish(SampleTime(10 + c.gap)));
    // 0x79 is the wait of ten samples before the first write, and 0x5A starts each YM3812 register
    // write.
    const std::vector<uint8_t> expected = Joined({{0x79, 0x5A, 0xA0, 0x44}, c.wait, {0x5A, 0xB0, 0x32}});
    EXPECT_EQ(Commands(), expected);
    const ChipLogContents log = Read();
    EXPECT_EQ(log.length, 10 + c.gap);
  }
}

// Each write's own time is rounded, so 44,100 Hz waits never add up to a drift: an hour
// of timer ticks (54.9254 ms, no whole number of samples) stays within half a sample.
TEST_F(VgmWriterTest, EveryWriteWithinHalfASampleOfItsTimeOverAnHour) {
  VgmWriter writer;
  ASSERT_TRUE(writer.Open(file_.Path(), {}));
  std::vector<pc::Nanoseconds> times;
  // 65,536 ticks of 65,536 / 1,193,182 s come to about 3,600 seconds.
  for (int64_t tick = 0; tick < 65536; ++tick) {
    const pc::Nanoseconds t = pc::EventTime(tick, 65536, 1'193'182);
    for (int k = 0; k < 3; ++k) {  // a burst of writes, a port access pair apart
      // The three writes lie 2 and 4 microseconds after the tick, well within one sample of about
      // 22.7, so they often share a sample.
      times.push_back(t + 2000 * k);
      writer.Write(times.back(), static_cast<uint8_t>(0xA0 + k), static_cast<uint8_t>(tick));
    }
  }
  // Ends about two and a third samples after the last write, so the total length has to be rounded
  // too.
  const pc::Nanoseconds end = times.back() + 7 * kNsPerSample / 3;
  ASSERT_TRUE(writer.Finish(end));
  const ChipLogContents log = Read();
  ASSERT_EQ(log.writes.size(), times.size());
  for (size_t i = 0; i < times.size(); ++i) {
    // The half-sample limit in whole numbers: both times are multiplied by 2 x 44,100 x
    // 1,000,000,000, which turns half a sample into 1,000,000,000. 128 bits hold the products
    // without overflow.
    const pc::Int128 error2 = static_cast<pc::Int128>(log.writes[i].time) * 2 * pc::kNanosecondsPerSecond -
                              static_cast<pc::Int128>(times[i]) * 2 * 44100;
    ASSERT_LE(error2 < 0 ? -error2 : error2, pc::kNanosecondsPerSecond) << "write " << i;
    // Register and value encode the write's place in its burst and the low byte of its tick, so
    // this also proves the order.
    ASSERT_EQ(log.writes[i].reg, 0xA0 + i % 3);
    ASSERT_EQ(log.writes[i].value, static_cast<uint8_t>(i / 3));
  }
  EXPECT_EQ(log.length, host::RoundToUnits(end, 44100));
}

TEST_F(VgmWriterTest, LoopStartsAtTheFirstWriteAfterTheMark) {
  VgmWriter writer;
  ASSERT_TRUE(writer.Open(file_.Path(), {}));
  writer.Write(SampleTime(0), 0x01, 0x20);
  writer.Write(SampleTime(100), 0xB0, 0x00);
  writer.MarkLoop();
  writer.Write(SampleTime(2000), 0xA0, 0x44);
  writer.Write(SampleTime(2000), 0xB0, 0x32);
  writer.MarkLoop();  // a second mark does not move the loop
  writer.Write(SampleTime(3000), 0xB0, 0x12);
  ASSERT_TRUE(writer.Finish(SampleTime(5000)));
  const ChipLogContents log = Read();
  ASSERT_TRUE(log.loop_start.has_value());
  // The mark falls after the write at sample 100, but the loop begins at the next write, sample
  // 2000. That is write 2 counting from 0, and the loop runs to the end: 5000 - 2000 = 3000.
  EXPECT_EQ(*log.loop_start, 2000);
  EXPECT_EQ(log.loop_write, 2u);
  EXPECT_EQ(log.loop_length, 3000);
}

TEST_F(VgmWriterTest, NoLoopWhenTheRunEndsBeforeIt) {
  for (bool marked : {false, true}) {
    VgmWriter writer;
    ASSERT_TRUE(writer.Open(file_.Path(), {}));
    writer.Write(SampleTime(10), 0x01, 0x20);
    if (marked) writer.MarkLoop();  // no write follows
    ASSERT_TRUE(writer.Finish(SampleTime(500)));
    const std::vector<uint8_t> bytes = Bytes();
    // These eight bytes are the header's loop offset and loop sample count; both stay zero when
    // there is no loop.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 0x1C, bytes.begin() + 0x24), std::vector<uint8_t>(8, 0));
    EXPECT_FALSE(Read().loop_start.has_value());
  }
}

TEST_F(VgmWriterTest, HeaderNamesTheChipAndTheTagTheSong) {
  VgmWriter writer;
  ASSERT_TRUE(writer.Open(file_.Path(), {"Carrier Wave", "bbsintro", "1994"}));
  writer.Write(0, 0x01, 0x20);
  ASSERT_TRUE(writer.Finish(pc::kNanosecondsPerSecond));
  const ChipLogContents log = Read();
  EXPECT_EQ(log.version, 0x151u);
  EXPECT_EQ(log.clock_hz, 3'579'545u);
  EXPECT_EQ(log.length, 44100);
  // The GD3 tag has eleven strings in a fixed order. The three given to Open land at positions 0,
  // 2 and 8, and the rest stay empty.
  const std::vector<std::string> tags = {"Carrier Wave", "", "bbsintro", "", "", "", "", "", "1994", "", ""};
  EXPECT_EQ(log.tags, tags);
  const std::vector<uint8_t> bytes = Bytes();
  // This offset too is relative to its own field: 0x34 + 0x4C = 0x80, or 128.
  EXPECT_EQ(bytes[0x34], 0x4C) << "the commands follow the 128-byte header";
}

TEST_F(VgmWriterTest, OpenFailsWhereTheFileCannotBeMade) {
  VgmWriter writer;
  EXPECT_FALSE(writer.Open(file_.Path() + "/no/such.vgm", {}));
  // Finish must report failure as well when no file was ever opened.
  EXPECT_FALSE(writer.Finish(0));
}

}  // namespace
