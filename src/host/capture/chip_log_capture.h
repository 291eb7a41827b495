// The chip's port writes into register logs: an address-port write picks the register
// as it does on the chip, each data-port write is one register write; and the loop is
// marked where the music kit's second pass starts, the second time the row at order
// position 0, row 0 begins.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/capture/chip_log.h"
#include "pc/clock.h"
#include "pc/music/hsc_player.h"

namespace host {

class ChipLogCapture {
 public:
  // The logs are not owned; they get every write, in order.
  explicit ChipLogCapture(std::vector<ChipLog*> logs) : logs_(std::move(logs)) {}

  // Every write to the chip's ports, with the row the kit plays at that moment.
  void OnPortWrite(pc::Nanoseconds t, uint16_t port, uint8_t value, const pc::HscPlayer::RowPlaying& row);

 private:
  std::vector<ChipLog*> logs_;
  uint8_t address_ = 0;  // the chip's address register starts at 0 too
  uint32_t rows_seen_ = 0;
  int song_starts_ = 0;  // rows at position 0, row 0 begun
};

}  // namespace host
