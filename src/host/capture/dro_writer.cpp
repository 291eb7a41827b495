/*
 * Collects register writes and the delays between them as byte pairs in memory, and puts the
 * header in front once the counts are known. Write gives a register its code on first use, then
 * has AddDelayUntil bring ms_ up to the write's time before the pair goes in. Finish adds the
 * trailing delay, so it must come after the last Write.
 */
#include "host/capture/dro_writer.h"

#include <algorithm>
#include <limits>

#include "host/capture/little_endian.h"

namespace host {

namespace {

constexpr uint16_t kVersionMajor = 2;
constexpr uint16_t kVersionMinor = 0;
constexpr uint8_t kUncompressed = 0;
constexpr int64_t kShortDelayMaxMs = 256;
constexpr int64_t kLongDelayUnitMs = 256;
constexpr int64_t kLongDelayMaxUnits = 256;

}  // namespace

DroWriter::~DroWriter() {
  if (file_ != nullptr) std::fclose(file_);
}

bool DroWriter::Open(const std::string& path) {
  file_ = std::fopen(path.c_str(), "wb");
  return file_ != nullptr;
}

// A gap of 600 ms becomes a long delay of 2 units (512 ms, stored as 1) and a short one of 88 ms
// (stored as 87). A time at or before ms_ adds nothing.
void DroWriter::AddDelayUntil(int64_t ms) {
  int64_t delay = ms - ms_;
  ms_ = std::max(ms_, ms);
  while (delay > kShortDelayMaxMs) {
    const int64_t units = std::min(delay / kLongDelayUnitMs, kLongDelayMaxUnits);
    pairs_.push_back(kLongDelayCode);
    pairs_.push_back(static_cast<uint8_t>(units - 1));
    delay -= units * kLongDelayUnitMs;
  }
  if (delay > 0) {
    pairs_.push_back(kShortDelayCode);
    pairs_.push_back(static_cast<uint8_t>(delay - 1));
  }
}

void DroWriter::Write(pc::Nanoseconds t, uint8_t reg, uint8_t value) {
  if (code_of_[reg] < 0) {
    // A new register beyond the 126 codes would collide with the delay codes; its write is dropped
    // and Finish reports failure.
    if (code_map_.size() == kMaxRegisters) {
      too_many_registers_ = true;
      return;
    }
    code_of_[reg] = static_cast<int16_t>(code_map_.size());
    code_map_.push_back(reg);
  }
  AddDelayUntil(RoundToUnits(t, kTicksPerSecond));
  pairs_.push_back(static_cast<uint8_t>(code_of_[reg]));
  pairs_.push_back(value);
}

bool DroWriter::Finish(pc::Nanoseconds end) {
  if (file_ == nullptr) {
    error_ = "the file is not open";
    return false;
  }
  AddDelayUntil(RoundToUnits(end, kTicksPerSecond));
  if (too_many_registers_ || ms_ > std::numeric_limits<uint32_t>::max()) {
    error_ = too_many_registers_ ? "more registers written than a DRO code map holds"
                                 : "the run is too long for a DRO file";
    std::fclose(file_);
    file_ = nullptr;
    return false;
  }
  std::vector<uint8_t> header = {'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L'};
  AppendLe16(header, kVersionMajor);
  AppendLe16(header, kVersionMinor);
  // The length field counts pairs, not bytes.
  AppendLe32(header, static_cast<uint32_t>(pairs_.size() / 2));
  AppendLe32(header, static_cast<uint32_t>(ms_));
  header.insert(header.end(), {kHardwareOpl2, kFormatInterleaved, kUncompressed, kShortDelayCode, kLongDelayCode,
                               static_cast<uint8_t>(code_map_.size())});
  header.insert(header.end(), code_map_.begin(), code_map_.end());

  return WriteLogFile(file_, {&header, &pairs_}, error_);
}

}  // namespace host
