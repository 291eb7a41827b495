// The song as it sounds: one pass played by the music kit's player into the FM chip, once
// with every channel and once per channel with the other eight never keyed on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "intro/assets/song_image.h"
#include "pc/clock.h"
#include "pc/music/hsc_player.h"
#include "pc/opl2/opl2.h"

namespace {

constexpr int64_t kTimerHz = 1193182;
constexpr int64_t kTimerCyclesPerTick = 65536;
constexpr int kTicksPerPass = 256;
constexpr double kFullScale = 32768.0;

// Passes the player's writes to the chip, with the key-on bit of the muted channels cleared.
class MutingChip : public pc::OplWriter {
 public:
  MutingChip(pc::Opl2& chip, uint16_t muted) : chip_(chip), muted_(muted) {}
  void WriteRegister(uint8_t reg, uint8_t value) override {
    if (reg >= 0xB0 && reg <= 0xB8 && (muted_ >> (reg - 0xB0) & 1) != 0) {
      value = static_cast<uint8_t>(value & ~0x20);
    }
    chip_.WriteAddress(reg);
    chip_.WriteData(value);
  }

 private:
  pc::Opl2& chip_;
  uint16_t muted_;
};

// The first pass of the song: 256 ticks, from the first one (one tick period after Play).
std::vector<int16_t> RenderPass(uint16_t muted) {
  const auto sample_at_tick = [](int tick) {
    const pc::Nanoseconds at = pc::EventTime(tick + 1, kTimerCyclesPerTick, kTimerHz);
    return static_cast<size_t>(pc::CyclesAt(at, pc::Opl2::kSampleRateHz));
  };
  pc::Opl2 chip;
  MutingChip writer(chip, muted);
  pc::HscPlayer player;
  player.Play(SongImage.data(), SongImage.size(), writer);
  std::vector<int16_t> pcm(sample_at_tick(kTicksPerPass));
  size_t rendered = 0;
  for (int tick = 0; tick < kTicksPerPass; ++tick) {
    const size_t due = sample_at_tick(tick);
    chip.Generate(pcm.data() + rendered, due - rendered);
    rendered = due;
    player.Tick(writer);
  }
  chip.Generate(pcm.data() + rendered, pcm.size() - rendered);
  return {pcm.begin() + static_cast<std::ptrdiff_t>(sample_at_tick(0)), pcm.end()};
}

double Rms(const std::vector<int16_t>& pcm) {
  double sum = 0;
  for (int16_t v : pcm) sum += static_cast<double>(v) * v;
  return std::sqrt(sum / static_cast<double>(pcm.size()));
}

double Dbfs(double value) { return 20 * std::log10(value / kFullScale); }

const std::vector<int16_t>& Mix() {
  static const std::vector<int16_t> mix = RenderPass(0);
  return mix;
}

TEST(SongSound, TheMixIsLoudEnoughWithoutClippingOrOffset) {
  const std::vector<int16_t>& mix = Mix();
  ASSERT_GT(mix.size(), 600'000u);  // 14.1 s
  int peak = 0;
  size_t clipped = 0;
  double sum = 0;
  for (int16_t v : mix) {
    peak = std::max(peak, std::abs(static_cast<int>(v)));
    if (v == INT16_MAX || v == INT16_MIN) ++clipped;
    sum += v;
  }
  const double rms = Dbfs(Rms(mix));
  EXPECT_GE(rms, -20.0);
  EXPECT_LE(rms, -16.0);
  EXPECT_LT(Dbfs(peak), -1.0);
  EXPECT_EQ(clipped, 0u);
  EXPECT_LT(Dbfs(std::abs(sum) / static_cast<double>(mix.size())), -50.0);
}

TEST(SongSound, EveryChannelIsHeardWithinFifteenDecibelsOfTheMix) {
  const double mix = Dbfs(Rms(Mix()));
  for (unsigned c = 0; c < 9; ++c) {
    const uint16_t all_but_c = static_cast<uint16_t>(0x1FF & ~(1u << c));
    const double solo = Dbfs(Rms(RenderPass(all_but_c)));
    EXPECT_GE(solo, mix - 15.0) << "channel " << c << " at " << solo << " dBFS, mix " << mix;
  }
}

}  // namespace
