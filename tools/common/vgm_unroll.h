// A VGM log of a YM3812 read into the chip's register stream, its loop played out: the
// part before the loop once, then the loop as many times as asked, each write placed at
// the chip sample its 44,100 Hz time falls in. What a VGM player does with a loop, for
// rendering through our chip and checking what a listener would hear.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/opl2_stream.h"

namespace tools {

struct VgmWrite {
  int64_t sample = 0;  // 44,100 Hz
  uint8_t reg = 0;
  uint8_t value = 0;
};

struct VgmLog {
  std::vector<VgmWrite> writes;
  int64_t total_samples = 0;
  int64_t loop_sample = -1;  // -1: no loop
  size_t loop_write = 0;     // the first write of the loop
};

// Reads the header and the commands (YM3812 writes, waits, the end); false with `error`
// for a file that is not such a log or whose header and commands disagree.
bool ReadVgmLog(const std::vector<uint8_t>& file, VgmLog& log, std::string& error);

// The log with its loop played `loops` times (a log without a loop plays once).
Opl2Stream UnrollVgm(const VgmLog& log, int loops);

}  // namespace tools
