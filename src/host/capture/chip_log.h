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

// Writes the parts of a finished log one after the other and closes `file` (set to
// nullptr). False, with `error` set, if any of it failed.
bool WriteLogFile(FILE*& file, const std::vector<const std::vector<uint8_t>*>& parts, std::string& error);

}  // namespace host
