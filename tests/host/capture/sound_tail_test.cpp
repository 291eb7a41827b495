// The sound's end: held back and passed on unchanged, or faded to zero over its last
// 10 ms when the end stops the music; and whole runs cut by --until and by Ctrl+Break
// that end so.
#include "host/capture/sound_tail.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/capture/chip_log_reader.h"

namespace host {
namespace {

constexpr size_t kN = SoundTail::kFadeSamples;

std::vector<int16_t> Ramp(size_t count) {
  std::vector<int16_t> v(count);
  for (size_t i = 0; i < count; ++i) v[i] = static_cast<int16_t>(static_cast<int>(i * 37 % 60000) - 30000);
  return v;
}

// `input` cut into chunks of the given sizes (the last takes the rest), through a tail.
std::vector<int16_t> Through(const std::vector<int16_t>& input, const std::vector<size_t>& chunks, bool fade) {
  SoundTail tail;
  std::vector<int16_t> out;
  const auto sink = [&](const int16_t* s, size_t n) { out.insert(out.end(), s, s + n); };
  size_t at = 0;
  for (size_t chunk : chunks) {
    const size_t n = std::min(chunk, input.size() - at);
    tail.Add(input.data() + at, n, sink);
    at += n;
  }
  tail.Add(input.data() + at, input.size() - at, sink);
  tail.Finish(fade, sink);
  return out;
}

TEST(SoundTail, WithoutAFadeEverySampleGoesOnInOrder) {
  const std::vector<int16_t> input = Ramp(5000);
  for (const std::vector<size_t>& chunks : std::vector<std::vector<size_t>>{
           {}, {1}, {0, 0, 3}, {kN - 1, 1, 1}, {kN}, {kN + 1}, {709, 710, 709}, {100, 2000, 1, 1, 400}}) {
    EXPECT_EQ(Through(input, chunks, false), input) << chunks.size() << " chunks";
  }
}

// Faded: every sample before the last 10 ms unchanged; those on a straight ramp to zero.
TEST(SoundTail, AFadeRampsTheLastTenMillisecondsToZero) {
  const std::vector<int16_t> input(3000, 20000);
  for (const std::vector<size_t>& chunks : std::vector<std::vector<size_t>>{{}, {709, 709, 709}, {2990, 1}}) {
    const std::vector<int16_t> out = Through(input, chunks, true);
    ASSERT_EQ(out.size(), input.size());
    const size_t start = input.size() - kN;
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<long>(start), input.begin()));
    for (size_t j = 0; j < kN; ++j) {
      EXPECT_EQ(out[start + j], static_cast<int16_t>(20000 * static_cast<int64_t>(kN - 1 - j) / static_cast<int64_t>(kN - 1)))
          << j;
    }
    EXPECT_EQ(out.back(), 0);
  }
  // A run shorter than the fade: the ramp spans the whole of it, negative samples too.
  const std::vector<int16_t> short_run = {-30000, -30000, -30000, -30000};
  EXPECT_EQ(Through(short_run, {1, 1}, true), (std::vector<int16_t>{-30000, -20000, -10000, 0}));
  EXPECT_EQ(Through({1234}, {}, true), (std::vector<int16_t>{0}));
}

// A WAV's samples: 16-bit little-endian after its 44-byte header.
std::vector<int16_t> Samples(const std::vector<uint8_t>& wav) {
  std::vector<int16_t> samples((wav.size() - std::min<size_t>(wav.size(), 44)) / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>(wav[44 + 2 * i] | wav[45 + 2 * i] << 8);
  }
  return samples;
}

// A run ended by --until ends its WAV on silence, its length and all the sound before
// the fade as they were.
TEST(SoundTail, ARunEndedByUntilEndsItsWavOnSilence) {
  testing_logs::ScratchFile cut("until_cut.wav"), longer("until_longer.wav");
  for (const auto& [file, until] : {std::pair{&cut, "5"}, std::pair{&longer, "6"}}) {
    const std::string command = std::string("'") + BBSINTRO_EXE + "' --headless --seed 1 --until " + until +
                                " --wav '" + file->Path() + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 124);
  }
  const std::vector<int16_t> ended = Samples(cut.Bytes());
  const std::vector<int16_t> went_on = Samples(longer.Bytes());
  // The end lands at the program's next port access after 5 s, microseconds later.
  ASSERT_GE(ended.size(), 5u * 49716u);
  ASSERT_LT(ended.size(), 5u * 49716u + 50u);
  // The kit's stop comes with the end; until a few samples before it, both runs are one.
  const size_t before_fade = ended.size() - kN;
  EXPECT_TRUE(std::equal(ended.begin(), ended.begin() + static_cast<long>(before_fade), went_on.begin()));
  int loudest_before = 0, loudest_end = 0;
  for (size_t i = before_fade - 200; i < before_fade; ++i) loudest_before = std::max(loudest_before, std::abs(ended[i]));
  for (size_t i = ended.size() - 20; i < ended.size(); ++i) loudest_end = std::max(loudest_end, std::abs(ended[i]));
  EXPECT_GT(loudest_before, 2000) << "the music plays up to the end";
  EXPECT_LT(loudest_end, 200) << "and the last samples are all but silent";
  EXPECT_EQ(ended.back(), 0);
}

// Ctrl+Break ends the program while the music plays: that end fades out too.
TEST(SoundTail, ARunEndedByCtrlBreakEndsItsWavOnSilence) {
  testing_logs::ScratchFile wav("ctrl_break.wav");
  const std::string command = std::string("'") + BBSINTRO_EXE + "' --headless --seed 1 --ctrl-break-at 5 --wav '" +
                              wav.Path() + "' 2>/dev/null";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  const std::vector<int16_t> samples = Samples(wav.Bytes());
  ASSERT_GT(samples.size(), 5u * 49716u);
  int loudest_end = 0;
  for (size_t i = samples.size() - 20; i < samples.size(); ++i) loudest_end = std::max(loudest_end, std::abs(samples[i]));
  EXPECT_LT(loudest_end, 200);
  EXPECT_EQ(samples.back(), 0);
}

}  // namespace
}  // namespace host
