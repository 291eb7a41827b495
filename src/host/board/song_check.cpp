#include "host/board/song_check.h"

#include <array>

#include "pc/music/hsc_format.h"
#include "pc/music/hsc_player.h"
#include "pc/timer/pit.h"

namespace host {

namespace {

namespace hsc = pc::hsc;

constexpr size_t kMaxPatterns = 50;
constexpr uint8_t kLastPosition = hsc::kOrderLength - 1;
// The kit's reading of an order entry with bit 7 set: a jump, its target at 49 and up
// taken as position 0 (FFh, the end of the song, among them).
constexpr uint8_t kFirstBadJumpTarget = 49;

class NoChip : public pc::OplWriter {
 public:
  void WriteRegister(uint8_t, uint8_t) override {}
};

std::string Hex(uint8_t value) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  return std::string{kDigits[value >> 4], kDigits[value & 15], 'h'};
}

}  // namespace

std::string CheckSong(const uint8_t* song, size_t size) {
  if (size < hsc::kPatternOffset + hsc::kPatternSize) {
    return "an HSC song holds 128 instruments, the order list and at least one pattern: " +
           std::to_string(hsc::kPatternOffset + hsc::kPatternSize) + " bytes or more, not " + std::to_string(size);
  }
  const size_t patterns = (size - hsc::kPatternOffset) / hsc::kPatternSize;
  if (const size_t rest = (size - hsc::kPatternOffset) % hsc::kPatternSize; rest != 0) {
    return "the song ends in part of a pattern (" + std::to_string(patterns) + " whole patterns and " +
           std::to_string(rest) + " bytes): it must hold whole patterns of " + std::to_string(hsc::kPatternSize) +
           " bytes";
  }
  if (patterns > kMaxPatterns) {
    return "the song holds " + std::to_string(patterns) + " patterns; the music kit plays at most " +
           std::to_string(kMaxPatterns);
  }
  const uint8_t* order = song + hsc::kOrderOffset;
  // Play moves from one position to the next, or along a jump; where it arrives the entry
  // is taken as a pattern number. The walk repeats once it comes back to a position.
  std::array<bool, hsc::kOrderLength> reached{};
  uint8_t position = 0;
  uint8_t from = 0;
  bool jumped = false;
  while (!reached[position]) {
    reached[position] = true;
    const uint8_t entry = order[position];
    if (entry >= patterns) {
      std::string where = "order position " + std::to_string(position);
      if (jumped) where += " (the target of the jump at position " + std::to_string(from) + ")";
      if ((entry & 0x80) != 0) return where + " holds the jump " + Hex(entry) + ", which the kit would take as a pattern";
      return where + " names pattern " + std::to_string(entry) + ", which the song does not hold (it holds " +
             std::to_string(patterns) + ")";
    }
    from = position >= kLastPosition ? uint8_t{0} : static_cast<uint8_t>(position + 1);
    position = from;
    jumped = false;
    if (const uint8_t next = order[from]; (next & 0x80) != 0) {
      const auto target = static_cast<uint8_t>(next - 0x80);
      position = target >= kFirstBadJumpTarget ? uint8_t{0} : target;
      jumped = true;
    }
  }
  return {};
}

SongFacts MeasureSong(const uint8_t* song, size_t size) {
  SongFacts facts;
  facts.patterns = (size - hsc::kPatternOffset) / hsc::kPatternSize;
  NoChip chip;
  pc::HscPlayer player;
  player.Play(song, size, chip);
  // One pass visits each position at most once: 51 patterns of 64 rows at 16 ticks a row.
  constexpr uint32_t kMostTicks = hsc::kOrderLength * hsc::kRowsPerPattern * 16 + 1;
  // The pass counter moves with the pass's last row; the pass lasts until the next row,
  // the second pass's first. Tick 1 plays the first row.
  uint32_t ticks = 0;
  while (ticks < kMostTicks && player.Status()[pc::HscPlayer::kStatusPasses] == 0) {
    player.Tick(chip);
    ++ticks;
  }
  const uint32_t rows = player.Row().rows_played;
  while (ticks < kMostTicks && player.Row().rows_played == rows) {
    player.Tick(chip);
    ++ticks;
  }
  facts.pass_seconds = static_cast<double>(ticks - 1) * static_cast<double>(pc::Pit::kDivisor) /
                       static_cast<double>(pc::Pit::kInputClockHz);
  return facts;
}

}  // namespace host
