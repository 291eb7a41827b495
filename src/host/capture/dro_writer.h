// --dro: the chip's writes as a DRO 2.0 raw OPL log: the header (OPL2, interleaved, no
// compression, the two delay codes, the code map of the registers used), then pairs of
// bytes, each a register write (code map index, value) or a delay in milliseconds (short
// code: value + 1 ms; long code: (value + 1) x 256 ms). The pairs go to the file as they
// come, after room for the largest code map; at the end the header and the code map, only
// known then, are written and the pairs moved down to meet them.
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
  static constexpr size_t kFixedHeaderSize = 26;  // up to the code map
  // The longest log the format can time: its length is 32-bit milliseconds.
  static constexpr int64_t kMostMs = 0xFFFFFFFF;
  static constexpr pc::Nanoseconds kLongestLog = kMostMs * (pc::kNanosecondsPerSecond / kTicksPerSecond);

  DroWriter() { code_of_.fill(-1); }
  DroWriter(const DroWriter&) = delete;
  DroWriter& operator=(const DroWriter&) = delete;

  // Creates the file (so that an unwritable path fails before the run), which must be
  // one to seek in.
  bool Open(const std::string& path);
  bool IsOpen() const { return file_.IsOpen(); }

  void Write(pc::Nanoseconds t, uint8_t reg, uint8_t value) override;
  // The format has no loop point.
  void MarkLoop() override {}
  bool Finish(pc::Nanoseconds end) override;
  const std::string& Error() const override { return error_; }

 private:
  void AddDelayUntil(int64_t ms);
  bool WriteHeader();

  LogFile file_;  // the pairs
  std::vector<uint8_t> code_map_;              // code -> register
  std::array<int16_t, 256> code_of_;  // register -> code, -1 until used
  int64_t ms_ = 0;  // where the pairs so far end
  std::string error_;
};

}  // namespace host
