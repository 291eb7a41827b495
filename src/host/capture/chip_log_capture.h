// The chip's port writes into register logs: an address-port write picks the register
// as it does on the chip, each data-port write is one register write. A run's log holds
// what the run played, its fade and the kit's stop at its end, so it marks no loop.
#pragma once

#include <cstdint>
#include <vector>

#include "host/capture/chip_log.h"
#include "pc/clock.h"

namespace host {

class ChipLogCapture {
 public:
  // The logs are not owned; they get every write, in order.
  explicit ChipLogCapture(std::vector<ChipLog*> logs) : logs_(std::move(logs)) {}

  // Every write to the chip's ports.
  void OnPortWrite(pc::Nanoseconds t, uint16_t port, uint8_t value);

 private:
  std::vector<ChipLog*> logs_;
  uint8_t address_ = 0;  // the chip's address register starts at 0 too
};

}  // namespace host
