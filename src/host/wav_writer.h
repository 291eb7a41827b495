// A 16-bit mono PCM WAV file written as the samples come; the sizes in the header are
// filled in when it is closed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace host {

class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  bool Open(const std::string& path, uint32_t rate_hz);
  bool Append(const int16_t* samples, size_t count);
  bool Close();
  bool IsOpen() const { return file_ != nullptr; }

 private:
  bool WriteHeader();
  FILE* file_ = nullptr;
  uint32_t rate_hz_ = 0;
  uint64_t samples_ = 0;
  bool ok_ = true;
};

}  // namespace host
