// The song's VGM rip (--vgm-song) as a player plays it: two passes of the song, the
// second one the loop, read back by the tests' strict reader; played out with its loop
// twice through by vgm-unroll and rendered by opl2-render, every second of each replay
// of the loop is as loud as the same second the first time through. And vgm-unroll's
// unrolling itself, on a small log of known writes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/vgm_unroll.h"
#include "host/capture/chip_log_reader.h"
#include "host/capture/vgm_writer.h"
#include "pc/clock.h"
#include "pc/opl2/opl2.h"
#include "pc/timer/pit.h"

namespace {

int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// dB full scale of each whole second of `samples` from `from` seconds, `count` of them.
std::vector<double> SecondsLoudness(const std::vector<int16_t>& samples, double from, int count) {
  std::vector<double> out;
  const auto rate = static_cast<double>(pc::Opl2::kSampleRateHz);
  for (int k = 0; k < count; ++k) {
    const auto begin = static_cast<size_t>((from + k) * rate);
    const auto end = static_cast<size_t>((from + k + 1) * rate);
    double sum = 0;
    for (size_t i = begin; i < end && i < samples.size(); ++i) sum += static_cast<double>(samples[i]) * samples[i];
    const double rms = std::sqrt(sum / (rate)) / 32768.0;
    out.push_back(20 * std::log10(std::max(rms, 1e-6)));
  }
  return out;
}

TEST(VgmSong, ItsLoopPlaysAsLoudAsTheFirstPass) {
  testing_logs::ScratchFile vgm("song.vgm"), regs("song.regs"), raw("song.raw");
  ASSERT_EQ(Shell(std::string("'") + BBSINTRO_EXE + "' --vgm-song '" + vgm.Path() + "'"), 0);

  testing_logs::ChipLogContents log;
  std::string error;
  ASSERT_TRUE(testing_logs::ReadVgm(vgm.Bytes(), log, error)) << error;
  EXPECT_EQ(log.tags.at(0), "Carrier Wave");
  // Two ticks a row, 128 rows a pass, the first row on the first tick after Play: the
  // loop starts at tick 257 and the file ends where tick 513 would start the third pass.
  const auto at_tick = [](int64_t tick) {
    return (pc::EventTime(tick, pc::Pit::kDivisor, pc::Pit::kInputClockHz) * 44100 + pc::kNanosecondsPerSecond / 2) /
           pc::kNanosecondsPerSecond;
  };
  ASSERT_TRUE(log.loop_start.has_value());
  EXPECT_EQ(*log.loop_start, at_tick(257));
  EXPECT_EQ(log.length, at_tick(513));
  EXPECT_EQ(log.loop_length, log.length - *log.loop_start);

  ASSERT_EQ(Shell(std::string("'") + VGM_UNROLL_EXE + "' '" + vgm.Path() + "' 3 > '" + regs.Path() + "'"), 0);
  ASSERT_EQ(Shell(std::string("'") + OPL2_RENDER_EXE + "' '" + regs.Path() + "' > '" + raw.Path() + "'"), 0);
  const std::vector<uint8_t> bytes = raw.Bytes();
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  const double pass = static_cast<double>(*log.loop_start) / 44100.0;
  const double loop = static_cast<double>(log.loop_length) / 44100.0;
  ASSERT_NEAR(static_cast<double>(samples.size()) / pc::Opl2::kSampleRateHz, pass + 3 * loop, 0.001);

  const int seconds = static_cast<int>(pass);
  const std::vector<double> first = SecondsLoudness(samples, 0, seconds);
  for (int replay = 1; replay <= 2; ++replay) {
    SCOPED_TRACE("the loop's replay " + std::to_string(replay));
    const std::vector<double> again = SecondsLoudness(samples, pass + replay * loop, seconds);
    for (int k = 0; k < seconds; ++k) {
      EXPECT_GT(first[k], -30.0) << "second " << k << ": the song is playing";
      EXPECT_NEAR(again[k], first[k], 1.5) << "dB, second " << k;
    }
  }
}

// A log of four writes with the loop at the third: the part before plays once, the loop
// as often as asked, each time its writes moved by the loop's length, at the chip
// samples their 44,100 Hz times fall in.
TEST(VgmUnroll, PlaysThePartBeforeTheLoopOnceAndTheLoopAsAsked) {
  testing_logs::ScratchFile file("unroll.vgm");
  host::VgmWriter writer;
  ASSERT_TRUE(writer.Open(file.Path(), {"t", "p", "y"}));
  const auto ns = [](int64_t sample) { return sample * pc::kNanosecondsPerSecond / 44100; };
  writer.Write(ns(0), 0x20, 1);
  writer.Write(ns(100), 0x40, 2);
  writer.MarkLoop();
  writer.Write(ns(441), 0xA0, 3);
  writer.Write(ns(882), 0xB0, 4);
  ASSERT_TRUE(writer.Finish(ns(1323)));
  tools::VgmLog log;
  std::string error;
  ASSERT_TRUE(tools::ReadVgmLog(file.Bytes(), log, error)) << error;
  const auto chip = [](int64_t sample) {
    return static_cast<uint64_t>(pc::CyclesAt(sample * pc::kNanosecondsPerSecond / 44100, pc::Opl2::kSampleRateHz));
  };
  struct Case {
    int loops;
    std::vector<std::pair<int64_t, uint8_t>> writes;  // VGM sample, register
    int64_t end;
  };
  const Case cases[] = {
      {1, {{0, 0x20}, {100, 0x40}, {441, 0xA0}, {882, 0xB0}}, 1323},
      {3, {{0, 0x20}, {100, 0x40}, {441, 0xA0}, {882, 0xB0}, {1323, 0xA0}, {1764, 0xB0}, {2205, 0xA0}, {2646, 0xB0}},
       3087},
  };
  for (const Case& c : cases) {
    const tools::Opl2Stream stream = tools::UnrollVgm(log, c.loops);
    EXPECT_EQ(stream.sample_count, chip(c.end)) << c.loops;
    ASSERT_EQ(stream.writes.size(), c.writes.size()) << c.loops;
    for (size_t i = 0; i < c.writes.size(); ++i) {
      EXPECT_EQ(stream.writes[i].sample, chip(c.writes[i].first)) << c.loops << " " << i;
      EXPECT_EQ(stream.writes[i].reg, c.writes[i].second) << c.loops << " " << i;
    }
  }
  std::vector<uint8_t> broken = file.Bytes();
  broken[0x20] ^= 1;  // loop samples that disagree with the commands
  EXPECT_FALSE(tools::ReadVgmLog(broken, log, error));
}

}  // namespace
