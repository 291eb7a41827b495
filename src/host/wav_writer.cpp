/*
 * Writes the 44-byte header with zero sizes to reserve its place, then appends samples as low
 * byte, high byte and counts them. Close goes back to the start and writes the header again with
 * the final count. A failed write stays in ok_, so later calls keep returning false.
 */
#include "host/wav_writer.h"

#include <algorithm>

namespace host {

namespace {
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, static_cast<uint16_t>(v));
  Put16(p + 2, static_cast<uint16_t>(v >> 16));
}
}  // namespace

WavWriter::~WavWriter() { Close(); }

bool WavWriter::Open(const std::string& path, uint32_t rate_hz) {
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) return false;
  rate_hz_ = rate_hz;
  samples_ = 0;
  ok_ = WriteHeader();
  return ok_;
}

bool WavWriter::WriteHeader() {
  uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
  const uint32_t data_bytes = static_cast<uint32_t>(samples_ * 2);
  // The RIFF size leaves out its own first 8 bytes: three samples give 6 data bytes and a size of
  // 42.
  Put32(h + 4, 36 + data_bytes);
  Put32(h + 16, 16);
  Put16(h + 20, 1);  // PCM
  Put16(h + 22, 1);  // mono
  Put32(h + 24, rate_hz_);
  Put32(h + 28, rate_hz_ * 2);
  Put16(h + 32, 2);
  Put16(h + 34, 16);
  h[36] = 'd';
  h[37] = 'a';
  h[38] = 't';
  h[39] = 'a';
  Put32(h + 40, data_bytes);
  // The write leaves the position at byte 44, where the first Append after Open continues.
  return std::fseek(file_, 0, SEEK_SET) == 0 && std::fwrite(h, 1, sizeof h, file_) == sizeof h;
}

bool WavWriter::Append(const int16_t* samples, size_t count) {
  if (file_ == nullptr) return false;
  uint8_t buf[4096];
  size_t done = 0;
  while (done < count) {
    const size_t n = std::min(count - done, sizeof buf / 2);
    for (size_t i = 0; i < n; ++i) Put16(buf + 2 * i, static_cast<uint16_t>(samples[done + i]));
    if (std::fwrite(buf, 2, n, file_) != n) ok_ = false;
    done += n;
  }
  samples_ += count;
  return ok_;
}

bool WavWriter::Close() {
  // The destructor after an explicit Close ends here.
  if (file_ == nullptr) return ok_;
  if (!WriteHeader()) ok_ = false;
  if (std::fclose(file_) != 0) ok_ = false;
  file_ = nullptr;
  return ok_;
}

}  // namespace host
