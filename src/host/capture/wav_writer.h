// A 16-bit mono PCM WAV file written as the samples come; the sizes in the header are
// filled in when it is closed. Sound past what a plain WAV header can count (4 GiB, about
// 12 hours at the chip's rate) makes the file RF64 at its close: the same chunks with
// 64-bit sizes in a "ds64" chunk, which common players and converters read. The header
// is written at every close, after a write error too. The file must be one to seek in.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace host {

class WavWriter {
 public:
  // The most data bytes a plain WAV header counts: its RIFF size, 36 + data, is 32 bits.
  static constexpr uint64_t kPlainMaxDataBytes = 0xFFFFFFFFu - 36u;
  static constexpr size_t kPlainHeaderBytes = 44;
  static constexpr size_t kRf64HeaderBytes = 80;

  // `plain_max_data_bytes` only for tests, to reach the switch without gigabytes.
  explicit WavWriter(uint64_t plain_max_data_bytes = kPlainMaxDataBytes) : plain_max_(plain_max_data_bytes) {}
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  bool Open(const std::string& path, uint32_t rate_hz);
  bool Append(const int16_t* samples, size_t count);
  bool Close();
  bool IsOpen() const { return file_ != nullptr; }
  // The system's reason for the first failure, empty while all is well.
  const std::string& Error() const { return error_; }

 private:
  bool WriteHeader(const uint8_t* header, size_t size);
  bool WritePlainHeader();
  bool BecomeRf64();
  void CountSamplesOnDisk();
  void Fail();
  FILE* file_ = nullptr;
  uint64_t plain_max_;
  uint32_t rate_hz_ = 0;
  uint64_t samples_ = 0;
  std::string error_;
};

}  // namespace host
