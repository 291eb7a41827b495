// --vgm: the chip's writes as a VGM 1.51 file: the header (YM3812 at 3,579,545 Hz, the
// total samples, the loop), the commands (waits in 44,100 Hz samples, 5Ah register
// writes, 66h at the end) and a GD3 tag naming the song. The commands go to the file as
// they come; the header, which needs the totals, is written over its place at the end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host/capture/chip_log.h"

namespace host {

struct VgmTags {
  std::string title;    // of the song
  std::string program;  // the song is from ("game" in the tag)
  std::string year;     // release date
};

class VgmWriter : public ChipLog {
 public:
  static constexpr int64_t kSampleRateHz = 44100;
  static constexpr uint32_t kYm3812ClockHz = 3'579'545;
  static constexpr uint32_t kVersion = 0x151;
  static constexpr size_t kHeaderSize = 0x80;
  // The longest log the format can time: its sample counts are 32 bits.
  static constexpr int64_t kMostSamples = 0xFFFFFFFF;
  static constexpr pc::Nanoseconds kLongestLog = kMostSamples / kSampleRateHz * pc::kNanosecondsPerSecond;

  // VGM commands.
  static constexpr uint8_t kCmdYm3812Write = 0x5A;
  static constexpr uint8_t kCmdWait = 0x61;      // + 16-bit sample count
  static constexpr uint8_t kCmdWait735 = 0x62;   // a 60 Hz frame
  static constexpr uint8_t kCmdWait882 = 0x63;   // a 50 Hz frame
  static constexpr uint8_t kCmdEnd = 0x66;
  static constexpr uint8_t kCmdWaitShort = 0x70;  // + n - 1: 1..16 samples

  VgmWriter() = default;
  VgmWriter(const VgmWriter&) = delete;
  VgmWriter& operator=(const VgmWriter&) = delete;

  // Creates the file (so that an unwritable path fails before the run), which must be
  // one to seek in.
  bool Open(const std::string& path, VgmTags tags);
  bool IsOpen() const { return file_.IsOpen(); }

  void Write(pc::Nanoseconds t, uint8_t reg, uint8_t value) override;
  void MarkLoop() override { loop_pending_ = !loop_offset_; }
  bool Finish(pc::Nanoseconds end) override;
  const std::string& Error() const override { return error_; }

 private:
  void AddWaitUntil(int64_t sample);
  bool WriteEnd();

  LogFile file_;  // the commands
  VgmTags tags_;
  int64_t sample_ = 0;  // where the commands so far end
  bool loop_pending_ = false;
  std::optional<uint64_t> loop_offset_;  // from the first command
  int64_t loop_sample_ = 0;
  std::string error_;
};

}  // namespace host
