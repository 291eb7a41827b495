// Register streams for the OPL2: the text format of the chip's reference
// vectors, and rendering one through the chip. Shared by the opl2-render tool,
// the chip's tests and its benchmark; the program itself never reads them.
//
//   # comment lines start with '#'
//   SAMPLE REG VALUE        e.g. "100 b0 32": SAMPLE in decimal, REG and VALUE in
//                           hex without prefix; the write applies just before
//                           sample SAMPLE; lines sorted by SAMPLE, same-sample
//                           writes in file order
//   # samples N             the last line: how many samples to render; only a line
//                           that is exactly this (N decimal) gives the count, any
//                           other '#' line is a comment
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/opl2/opl2.h"

namespace tools {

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

// The most samples a stream may ask for: their output, two bytes each, must still
// fit the size of one file.
constexpr uint64_t kMaxOpl2StreamSamples = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) / 2;

// Longest piece of an input line quoted in an error message.
constexpr size_t kQuotedTextMax = 60;

// `text` as it can go into a message on a terminal: bytes outside printable ASCII
// become '?', and past kQuotedTextMax characters it is cut, "..." marking the cut.
std::string QuoteForMessage(std::string_view text);

// Parses a register stream. Returns false and fills `error` on malformed input:
// a line that is neither a comment nor SAMPLE REG VALUE, a value out of range,
// samples out of order, a write at or past the sample count, a write after the
// "# samples" line, a count above kMaxOpl2StreamSamples, or no "# samples" line.
bool ParseOpl2Stream(std::istream& in, Opl2Stream* stream, Opl2StreamError* error);

// Receives rendered samples in order; returns false to stop the rendering.
using Opl2SampleSink = std::function<bool(std::span<const int16_t> samples)>;

// Feeds the stream's writes to `chip` at their samples and hands all of the
// stream's samples to `sink`, a block of at most kOpl2RenderBlock at a time, so
// memory does not grow with the count. Returns false when the sink stopped it.
// Writes at or past the sample count (which the parser rejects) are ignored.
constexpr size_t kOpl2RenderBlock = 4096;
bool RenderOpl2Stream(const Opl2Stream& stream, pc::Opl2& chip, const Opl2SampleSink& sink);

// The same, all samples in memory: for streams known to be short.
std::vector<int16_t> RenderOpl2Stream(const Opl2Stream& stream, pc::Opl2& chip);

}  // namespace tools
