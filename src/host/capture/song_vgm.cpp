#include "host/capture/song_vgm.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "pc/clock.h"
#include "pc/music/hsc_player.h"
#include "pc/timer/pit.h"

namespace host {

namespace {

// A tick's writes, held until the tick is known to start a pass or not: the loop mark
// must come before the first of them.
class TickWrites : public pc::OplWriter {
 public:
  void WriteRegister(uint8_t reg, uint8_t value) override { writes_.emplace_back(reg, value); }
  void SendTo(ChipLog& log, pc::Nanoseconds t) {
    for (const auto& [reg, value] : writes_) log.Write(t, reg, value);
    writes_.clear();
  }

 private:
  std::vector<std::pair<uint8_t, uint8_t>> writes_;
};

bool StartsAPass(const pc::HscPlayer::RowPlaying& row, uint32_t& rows_seen) {
  if (row.rows_played == rows_seen) return false;
  rows_seen = row.rows_played;
  return row.position == 0 && row.row == 0;
}

}  // namespace

bool WriteSongVgm(const uint8_t* song, size_t size, const std::string& path, const VgmTags& tags,
                  std::string& error) {
  VgmWriter vgm;
  if (!vgm.Open(path, tags)) {
    error = vgm.Error();
    return false;
  }
  pc::HscPlayer player;
  TickWrites writes;
  player.Play(song, size, writes);
  writes.SendTo(vgm, 0);
  uint32_t rows_seen = 0;
  int passes_begun = 0;
  for (int64_t tick = 1; tick <= 2 * kMostSongTicks && player.Playing(); ++tick) {
    const pc::Nanoseconds t = pc::EventTime(tick, pc::Pit::kDivisor, pc::Pit::kInputClockHz);
    player.Tick(writes);
    if (StartsAPass(player.Row(), rows_seen)) {
      ++passes_begun;
      if (passes_begun == 3) {
        // The loop's end: the third pass would begin here.
        if (!vgm.Finish(t)) error = vgm.Error();
        return error.empty();
      }
      if (passes_begun == 2) vgm.MarkLoop();
    }
    writes.SendTo(vgm, t);
  }
  vgm.Finish(0);
  std::remove(path.c_str());
  error = "the song does not come back to its start";
  return false;
}

}  // namespace host
