// --dro: the chip's writes as a DRO 2.0 raw OPL log: the header (OPL2, interleaved, no
// compression, the two delay codes, the code map of the registers used), then pairs of
// bytes, each a register write (code map index, value) or a delay in milliseconds (short
// code: value + 1 ms; long code: (value + 1) x 256 ms). The code map is only known at the
// end, so the pairs are kept in memory and the file is written when the log is finished.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/capture/chip_log.h"

namespace host {

class DroWriter : public ChipLog {
 public:
  static constexpr int64_t kTicksPerSecond = 1000;
  static constexpr uint8_t kHardwareOpl2 = 0;
  static constexpr uint8_t kFormatInterleaved = 0;
  // Codes 80h and above address a second chip; the two codes below that are the delays,
  // the rest index the code map.
  static constexpr uint8_t kShortDelayCode = 0x7E;
  static constexpr uint8_t kLongDelayCode = 0x7F;
  static constexpr size_t kMaxRegisters = kShortDelayCode;

  DroWriter() { code_of_.fill(-1); }
  ~DroWriter() override;
  DroWriter(const DroWriter&) = delete;
  DroWriter& operator=(const DroWriter&) = delete;

  // Creates the file (so that an unwritable path fails before the run).
  bool Open(const std::string& path);
  bool IsOpen() const { return file_ != nullptr; }

  void Write(pc::Nanoseconds t, uint8_t reg, uint8_t value) override;
  // The format has no loop point.
  void MarkLoop() override {}
  bool Finish(pc::Nanoseconds end) override;
  const std::string& Error() const override { return error_; }

 private:
  void AddDelayUntil(int64_t ms);

  FILE* file_ = nullptr;
  std::vector<uint8_t> pairs_;
  std::vector<uint8_t> code_map_;              // code -> register
  std::array<int16_t, 256> code_of_;  // register -> code, -1 until used
  int64_t ms_ = 0;  // where the pairs so far end
  bool too_many_registers_ = false;
  std::string error_;
};

}  // namespace host
