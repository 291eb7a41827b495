// Plays the fuzz input as a song image for many ticks, with Fade, Stop and a restart
// sprinkled in at points taken from the input's last bytes. An input of 1,587 bytes or more
// is the image itself, of exactly that size. A shorter one (where the fuzzer spends its first
// minutes) is made into an image too, so that its bytes reach the order list and the
// patterns at once: fixed instrument records, then the input's first 51 bytes as the order
// list (FFh after a short input), then the rest of the input as pattern bytes.
// Any read outside the image is an AddressSanitizer finding; the checks below make a wrong
// register address, a write after Stop or a status byte out of its range a crash too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "pc/music/hsc_format.h"
#include "pc/music/hsc_player.h"

namespace {

bool ValidRegister(uint8_t reg) {
  if (reg == 0x01 || reg == 0x08 || reg == 0xBD) return true;
  const uint8_t group = reg & 0xE0;
  const uint8_t offset = reg & 0x1F;
  if (group == 0x20 || group == 0x40 || group == 0x60 || group == 0x80 || group == 0xE0) {
    return offset <= 0x15 && (offset & 0x07) < 6;  // 00h-05h, 08h-0Dh, 10h-15h
  }
  return (reg >= 0xA0 && reg <= 0xA8) || (reg >= 0xB0 && reg <= 0xB8) ||
         (reg >= 0xC0 && reg <= 0xC8);
}

class CheckingChip : public pc::OplWriter {
 public:
  void WriteRegister(uint8_t reg, uint8_t value) override {
    if (!ValidRegister(reg)) std::abort();
    if (stopped) std::abort();  // nothing may reach the chip between Stop and Play
    regs[reg] = value;
  }
  bool stopped = false;
  uint8_t regs[256] = {};
};

void CheckStatus(const pc::HscPlayer& player) {
  const auto& s = player.Status();
  if (s[pc::HscPlayer::kStatusPlaying] != (player.Playing() ? 1 : 0)) std::abort();
  if (s[pc::HscPlayer::kStatusPosition] >= pc::hsc::kOrderLength) std::abort();
  if (s[pc::HscPlayer::kStatusRow] >= pc::hsc::kRowsPerPattern) std::abort();
  if (s[pc::HscPlayer::kStatusSpeed] < 1 || s[pc::HscPlayer::kStatusSpeed] > 16) std::abort();
  if (s[pc::HscPlayer::kStatusFadeLevel] > 63) std::abort();
  for (size_t c = 0; c < pc::HscPlayer::kChannels; ++c) {
    const uint8_t level = s[pc::HscPlayer::kStatusLevels + c];
    if (level > 15 && level != pc::HscPlayer::kNoLevel) std::abort();
    if (!player.Playing() && level != pc::HscPlayer::kNoLevel) std::abort();
    if (s[pc::HscPlayer::kStatusInstruments + c] >= pc::hsc::kInstrumentCount) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image;
  if (size >= pc::HscPlayer::kMinSongSize) {
    image.assign(data, data + size);
  } else {
    using pc::hsc::kOrderLength;
    using pc::hsc::kOrderOffset;
    using pc::hsc::kRecordSize;
    const size_t order = size < kOrderLength ? size : kOrderLength;
    image.assign(kOrderOffset, 0);
    for (size_t i = 0; i < kOrderOffset; ++i) image[i] = static_cast<uint8_t>(i * 37 + i / kRecordSize);
    image.insert(image.end(), data, data + order);
    image.resize(kOrderOffset + kOrderLength, 0xFF);
    image.insert(image.end(), data + order, data + size);
  }

  // The player gets a heap block of exactly the image's size (a vector's spare capacity
  // would hide an overrun from ASan).
  const size_t image_size = image.size();
  const std::unique_ptr<uint8_t[]> song(new uint8_t[image_size]);
  std::copy(image.begin(), image.end(), song.get());

  const uint8_t last = size > 0 ? data[size - 1] : 0;
  const uint8_t second = size > 1 ? data[size - 2] : 0;
  const uint8_t third = size > 2 ? data[size - 3] : 0;
  const unsigned fade_at = 100u + 8u * last;
  const unsigned stop_at = fade_at + second;
  const unsigned replay_at = stop_at + 1u + third % 64u;
  constexpr unsigned kTicks = 3000;

  CheckingChip chip;
  pc::HscPlayer player;
  player.Play(song.get(), image_size, chip);
  for (unsigned t = 0; t < kTicks; ++t) {
    if (t == fade_at) player.Fade();
    if (t == stop_at) {
      player.Stop(chip);
      chip.stopped = true;
    }
    if (t == replay_at) {
      chip.stopped = false;
      player.Play(song.get(), image_size, chip);
    }
    player.Tick(chip);
    CheckStatus(player);
  }
  chip.stopped = false;
  player.Stop(chip);
  CheckStatus(player);
  for (uint8_t c = 0; c < pc::HscPlayer::kChannels; ++c) {
    if ((chip.regs[0xB0 + c] & 0x20) != 0) std::abort();  // every voice keyed off
  }
  return 0;
}
