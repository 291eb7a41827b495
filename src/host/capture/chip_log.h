// A register log of the FM chip: every write with its virtual time, kept in a file
// format that chip-music players read (VGM, DRO). Times are rounded once, from each
// write's absolute time, so the format's coarse units never add up to a drift.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pc/clock.h"

namespace host {

class ChipLog {
 public:
  virtual ~ChipLog() = default;
  // One register write (the address-port write, then the data-port write), at the time
  // the data reached the chip. Times never go back.
  virtual void Write(pc::Nanoseconds t, uint8_t reg, uint8_t value) = 0;
  // The song's loop starts with the next write; a log has one loop, the first marked.
  virtual void MarkLoop() = 0;
  // Ends the log at `end` (the end of the run) and writes the file. False on failure,
  // with the reason in Error().
  virtual bool Finish(pc::Nanoseconds end) = 0;
  virtual const std::string& Error() const = 0;
};

// `t` in units of 1 / `units_per_second` s, to the nearest (halves up).
inline int64_t RoundToUnits(pc::Nanoseconds t, int64_t units_per_second) {
  const pc::Int128 scaled = static_cast<pc::Int128>(t) * units_per_second + pc::kNanosecondsPerSecond / 2;
  return static_cast<int64_t>(scaled / pc::kNanosecondsPerSecond);
}

// A log's file: room for its header at the start, filled in at the end, then its body
// written as it grows, in blocks, so that memory stays small however long the run.
class LogFile {
 public:
  LogFile() = default;
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Opens `path`, which must be a file to seek in, and writes `header_room` zero bytes.
  bool Open(const std::string& path, size_t header_room, std::string& error);
  bool IsOpen() const { return file_ != nullptr; }
  bool Failed() const { return failed_; }
  // The body not yet in the file, for the log to append to.
  std::vector<uint8_t>& Pending() { return pending_; }
  // The body's bytes so far, written or pending.
  uint64_t BodySize() const { return written_ + pending_.size(); }
  // Writes the pending bytes once they fill a block.
  void WriteIfLarge(std::string& error);
  // Writes the pending bytes; false once the file has failed (`error` set the first time).
  bool Flush(std::string& error);
  FILE* File() const { return file_; }
  // False when the file could not be closed whole.
  bool Close();

 private:
  FILE* file_ = nullptr;
  std::vector<uint8_t> pending_;
  uint64_t written_ = 0;
  bool failed_ = false;
};

}  // namespace host
