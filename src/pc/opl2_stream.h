// Register streams for the OPL2: the text format of the chip's reference
// vectors, and rendering one through the chip.
//
//   # comment lines start with '#'
//   SAMPLE REG VALUE        e.g. "100 b0 32": SAMPLE in decimal, REG and VALUE in
//                           hex without prefix; the write applies just before
//                           sample SAMPLE; lines sorted by SAMPLE, same-sample
//                           writes in file order
//   # samples N             the last line: how many samples to render
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "pc/opl2.h"

namespace pc {

struct Opl2StreamWrite {
  uint64_t sample = 0;
  uint8_t reg = 0;
  uint8_t value = 0;
};

struct Opl2Stream {
  std::vector<Opl2StreamWrite> writes;
  uint64_t sample_count = 0;
};

struct Opl2StreamError {
  size_t line = 0;  // 1-based; the line after the last one for a missing "# samples" line
  std::string message;
};

// Parses a register stream. Returns false and fills `error` on malformed input:
// a line that is neither a comment nor SAMPLE REG VALUE, a value out of range,
// samples out of order, a write at or past the sample count, a write after the
// "# samples" line, or no "# samples" line at all.
bool ParseOpl2Stream(std::istream& in, Opl2Stream* stream, Opl2StreamError* error);

// Feeds the stream's writes to `chip` at their samples and renders all of the
// stream's samples, which it returns. Writes at or past the sample count (which
// the parser rejects) are ignored.
std::vector<int16_t> RenderOpl2Stream(const Opl2Stream& stream, Opl2& chip);

}  // namespace pc
