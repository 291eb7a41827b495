/*
 * Reads a VGM log into writes timed in 44,100 Hz samples, then lays them out as a chip register
 * stream with the loop repeated. The reader walks the commands once, adding up waits to time each
 * write and noting where the loop begins, and afterwards holds the header's totals against what it
 * counted. The unroller relies on those loop marks and converts to chip samples only at the end.
 */
#include "common/vgm_unroll.h"

#include "pc/clock.h"
#include "pc/opl2/opl2.h"

namespace tools {

namespace {

constexpr int64_t kVgmRateHz = 44100;
constexpr size_t kHeaderFields = 0x40;  // the smallest header that holds the data offset

// The caller makes sure that at + 3 is inside the file; the header size check covers every offset
// used here.
uint32_t Le32(const std::vector<uint8_t>& d, size_t at) {
  return static_cast<uint32_t>(d[at]) | static_cast<uint32_t>(d[at + 1]) << 8 |
         static_cast<uint32_t>(d[at + 2]) << 16 | static_cast<uint32_t>(d[at + 3]) << 24;
}

bool Fail(std::string& error, const std::string& message) {
  error = message;
  return false;
}

// The byte count a command takes, the samples it waits, the write it makes; 0 for one
// this reader does not know.
size_t Command(const std::vector<uint8_t>& file, size_t p, int64_t& wait, bool& is_write) {
  const uint8_t c = file[p];
  wait = 0;
  is_write = false;
  if (c == 0x5A) {
    is_write = true;
    return 3;
  }
  if (c == 0x61) {
    // The wait's operand is read right here, so it needs its own bounds check; a write's operands
    // are read by the caller after it has checked the size.
    if (p + 3 > file.size()) return 0;
    // Low byte first: 10h 27h is 2710h, a wait of 10,000 samples.
    wait = file[p + 1] | file[p + 2] << 8;
    return 3;
  }
  if (c == 0x62 || c == 0x63) {
    // One frame at 60 Hz (44100 / 60) or at 50 Hz (44100 / 50).
    wait = c == 0x62 ? 735 : 882;
    return 1;
  }
  if (c >= 0x70 && c <= 0x7F) {
    wait = c - 0x70 + 1;
    return 1;
  }
  return 0;
}

}  // namespace

// Clears `log` first; after a failure it may hold part of the commands.
bool ReadVgmLog(const std::vector<uint8_t>& file, VgmLog& log, std::string& error) {
  log = VgmLog{};
  if (file.size() < kHeaderFields || file[0] != 'V' || file[1] != 'g' || file[2] != 'm' || file[3] != ' ') {
    return Fail(error, "not a VGM file");
  }
  // Header offsets count from their own field: 0Ch stored at 34h means 40h, which is also the
  // default for zero.
  const size_t data = Le32(file, 0x34) == 0 ? 0x40 : 0x34 + size_t{Le32(file, 0x34)};
  const size_t loop = Le32(file, 0x1C) == 0 ? 0 : 0x1C + size_t{Le32(file, 0x1C)};
  if (data >= file.size()) return Fail(error, "its data offset is past the end of the file");
  int64_t sample = 0;
  for (size_t p = data;;) {
    if (p >= file.size()) return Fail(error, "its commands run past the end of the file without an end");
    // Tested before the end command, so a loop offset pointing at the end is accepted, as a loop
    // of length zero.
    if (p == loop) {
      log.loop_sample = sample;
      log.loop_write = log.writes.size();
    }
    if (file[p] == 0x66) break;
    int64_t wait = 0;
    bool is_write = false;
    const size_t size = Command(file, p, wait, is_write);
    if (size == 0 || p + size > file.size()) {
      return Fail(error, "a command it cannot read (" + std::to_string(file[p]) + ") at offset " + std::to_string(p));
    }
    if (is_write) log.writes.push_back({sample, file[p + 1], file[p + 2]});
    sample += wait;
    p += size;
  }
  log.total_samples = sample;
  // The header field has 32 bits, so the comparison is made modulo 2^32.
  if (Le32(file, 0x18) != static_cast<uint32_t>(sample)) return Fail(error, "its total samples differ from its waits");
  // Still -1 means that no command started at the offset, for instance because it falls inside
  // one.
  if (loop != 0 && log.loop_sample < 0) return Fail(error, "its loop offset is not at a command");
  if (log.loop_sample >= 0 && Le32(file, 0x20) != static_cast<uint32_t>(sample - log.loop_sample)) {
    return Fail(error, "its loop samples differ from the waits after the loop offset");
  }
  return true;
}

// With 1000 samples, a loop from 400 and `loops` 3, the length is 600 and the end 2200; a write at
// 500 lands at 500, 1100 and 1700. A loop of length zero plays once.
Opl2Stream UnrollVgm(const VgmLog& log, int loops) {
  const bool looped = log.loop_sample >= 0 && log.loop_sample < log.total_samples;
  const int64_t loop_length = looped ? log.total_samples - log.loop_sample : 0;
  const int repeats = looped ? loops - 1 : 0;
  const auto chip_sample = [](int64_t vgm_sample) {
    const pc::Nanoseconds t =
        static_cast<pc::Nanoseconds>(static_cast<pc::Int128>(vgm_sample) * pc::kNanosecondsPerSecond / kVgmRateHz);
    return static_cast<uint64_t>(pc::CyclesAt(t, pc::Opl2::kSampleRateHz));
  };
  Opl2Stream stream;
  const int64_t end = log.total_samples + loop_length * (repeats > 0 ? repeats : 0);
  stream.sample_count = chip_sample(end);
  const auto add = [&](size_t from, int64_t shift) {
    for (size_t i = from; i < log.writes.size(); ++i) {
      const uint64_t at = chip_sample(log.writes[i].sample + shift);
      // A write at the very end is dropped, since the stream's parser refuses writes at or past
      // the count.
      if (at < stream.sample_count) stream.writes.push_back({at, log.writes[i].reg, log.writes[i].value});
    }
  };
  add(0, 0);
  // Each pass starts where the one before ended, so the writes stay sorted.
  for (int k = 1; k <= repeats; ++k) add(log.loop_write, loop_length * k);
  return stream;
}

}  // namespace tools
