/*
 * Turns timed register writes into DRO byte pairs and assembles the file at the end. Write gives a
 * register its code on first use, then appends the delay since the last pair and the pair itself
 * to LogFile's pending bytes. Finish adds the closing delay, flushes, and lets WriteHeader close
 * the gap that Open left for the largest header. The first error stays in error_, stops further
 * writes and makes Finish return false.
 */
#include "host/capture/dro_writer.h"

#include <unistd.h>

#include <algorithm>

#include "host/capture/little_endian.h"

namespace host {

namespace {

constexpr uint16_t kVersionMajor = 2;
constexpr uint16_t kVersionMinor = 0;
constexpr uint8_t kUncompressed = 0;
constexpr int64_t kShortDelayMaxMs = 256;
constexpr int64_t kLongDelayUnitMs = 256;
constexpr int64_t kLongDelayMaxUnits = 256;
// Where the pairs are written while the log runs: after the largest header.
constexpr size_t kPairsOffset = DroWriter::kFixedHeaderSize + DroWriter::kMaxRegisters;

}  // namespace

bool DroWriter::Open(const std::string& path) {
  error_.clear();
  return file_.Open(path, kPairsOffset, error_);
}

void DroWriter::AddDelayUntil(int64_t ms) {
  // A delay of 1000 ms becomes 3 long units (7Fh, 02h) and a short rest of 232 ms (7Eh, E7h). A
  // delay of 0 or less adds nothing, and ms_ does not move back.
  int64_t delay = ms - ms_;
  ms_ = std::max(ms_, ms);
  while (delay > kShortDelayMaxMs) {
    // At most 256 units per pair, so that units - 1 fits the byte.
    const int64_t units = std::min(delay / kLongDelayUnitMs, kLongDelayMaxUnits);
    file_.Pending().push_back(kLongDelayCode);
    file_.Pending().push_back(static_cast<uint8_t>(units - 1));
    delay -= units * kLongDelayUnitMs;
  }
  if (delay > 0) {
    file_.Pending().push_back(kShortDelayCode);
    file_.Pending().push_back(static_cast<uint8_t>(delay - 1));
  }
}

void DroWriter::Write(pc::Nanoseconds t, uint8_t reg, uint8_t value) {
  if (!file_.IsOpen() || !error_.empty()) return;
  if (code_of_[reg] < 0) {
    // Only a register not seen before can fail here. Codes run from 0 to 125, as 126 is the short
    // delay's code.
    if (code_map_.size() == kMaxRegisters) {
      error_ = "more registers written than a DRO code map holds";
      return;
    }
    code_of_[reg] = static_cast<int16_t>(code_map_.size());
    code_map_.push_back(reg);
  }
  const int64_t ms = RoundToUnits(t, kTicksPerSecond);
  if (ms > kMostMs) {
    error_ = "the run is too long for a DRO file";
    return;
  }
  AddDelayUntil(ms);
  file_.Pending().push_back(static_cast<uint8_t>(code_of_[reg]));
  file_.Pending().push_back(value);
  file_.WriteIfLarge(error_);
}

bool DroWriter::Finish(pc::Nanoseconds end) {
  if (!file_.IsOpen()) {
    if (error_.empty()) error_ = "the file is not open";
    return false;
  }
  // After an error the log ends where its writes stopped.
  if (error_.empty()) AddDelayUntil(std::min<int64_t>(RoundToUnits(end, kTicksPerSecond), kMostMs));
  // The flush must come first, since WriteHeader moves only what has left Pending(). Close runs
  // even after a failure, to release the file.
  const bool ended = !file_.Failed() && file_.Flush(error_) && WriteHeader();
  const bool closed = file_.Close();
  if ((!ended || !closed) && error_.empty()) error_ = "writing failed (disk full?)";
  return error_.empty();
}

// The header and the code map at the start, the pairs moved down behind them, from the
// front so nothing is overwritten before it is copied; the file only shrinks.
bool DroWriter::WriteHeader() {
  std::vector<uint8_t> header = {'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L'};
  AppendLe16(header, kVersionMajor);
  AppendLe16(header, kVersionMinor);
  const uint64_t pair_bytes = file_.BodySize();
  // Delays count as pairs too.
  AppendLe32(header, static_cast<uint32_t>(pair_bytes / 2));
  AppendLe32(header, static_cast<uint32_t>(ms_));
  header.insert(header.end(), {kHardwareOpl2, kFormatInterleaved, kUncompressed, kShortDelayCode, kLongDelayCode,
                               static_cast<uint8_t>(code_map_.size())});
  header.insert(header.end(), code_map_.begin(), code_map_.end());
  // pread and pwrite bypass the stream's buffer, so the pairs must have left it before they are
  // moved.
  if (std::fflush(file_.File()) != 0) return false;
  const int fd = fileno(file_.File());
  std::vector<uint8_t> block(1 << 20);
  // With 10 registers used the header takes 26 + 10 = 36 bytes, so the pairs move from offset 152
  // down to 36.
  for (uint64_t done = 0; done < pair_bytes;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(pair_bytes - done, block.size()));
    if (pread(fd, block.data(), n, static_cast<off_t>(kPairsOffset + done)) != static_cast<ssize_t>(n) ||
        pwrite(fd, block.data(), n, static_cast<off_t>(header.size() + done)) != static_cast<ssize_t>(n)) {
      return false;
    }
    done += n;
  }
  // The header fills the space in front of the moved pairs; the cut then drops the stale tail, 116
  // bytes with 10 registers.
  return pwrite(fd, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size()) &&
         ftruncate(fd, static_cast<off_t>(header.size() + pair_bytes)) == 0;
}

}  // namespace host
