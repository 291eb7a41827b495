// Reads the capture's VGM and DRO files back into the timed register writes they hold,
// strictly: anything the writers never produce is an error, so a test sees it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "common/opl2_stream.h"

namespace testing_logs {

struct TimedWrite {
  int64_t time = 0;  // in the format's unit: 44,100 Hz samples (VGM) or milliseconds (DRO)
  uint8_t reg = 0;
  uint8_t value = 0;
};

struct ChipLogContents {
  int64_t units_per_second = 0;
  std::vector<TimedWrite> writes;
  int64_t length = 0;                 // the whole log, in the same unit
  std::optional<int64_t> loop_start;  // VGM: the time the loop offset points at
  size_t loop_write = 0;              // the index of the write at the loop offset
  int64_t loop_length = 0;            // VGM: loop samples
  std::vector<std::string> tags;      // VGM: the GD3 strings, in order
  uint32_t clock_hz = 0;              // VGM: the YM3812 clock
  uint32_t version = 0;
};

// Both return false with `error` set when the data is not a log of the expected form.
bool ReadVgm(const std::vector<uint8_t>& file, ChipLogContents& out, std::string& error);
bool ReadDro(const std::vector<uint8_t>& file, ChipLogContents& out, std::string& error);

std::vector<uint8_t> ReadBinaryFile(const std::string& path);

// The bytes of `parts`, one after the other.
std::vector<uint8_t> Joined(std::initializer_list<std::vector<uint8_t>> parts);

// A file in the temporary folder, named for this process, removed when it goes.
class ScratchFile {
 public:
  explicit ScratchFile(const std::string& name);
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  const std::string& Path() const { return path_; }
  std::vector<uint8_t> Bytes() const { return ReadBinaryFile(path_); }

 private:
  std::string path_;
};

// The log as a register stream of `sample_count` samples at the chip's rate, each write
// placed where the machine applies a write made at its time.
tools::Opl2Stream ToChipStream(const ChipLogContents& log, uint64_t sample_count);

}  // namespace testing_logs
