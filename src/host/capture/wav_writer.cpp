#include "host/capture/wav_writer.h"

#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "host/capture/little_endian.h"
#include "host/capture/output_file.h"

namespace host {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kChannels = 1;
constexpr uint16_t kBytesPerSample = 2;
constexpr uint32_t kSizeInDs64 = 0xFFFFFFFFu;  // an RF64 size field that points to ds64

void PutTag(uint8_t* p, const char tag[4]) { std::memcpy(p, tag, 4); }

// The "fmt " chunk, 24 bytes with its own header.
void PutFormat(uint8_t* p, uint32_t rate_hz) {
  PutTag(p, "fmt ");
  PutLe32(p + 4, 16);
  PutLe16(p + 8, kFormatPcm);
  PutLe16(p + 10, kChannels);
  PutLe32(p + 12, rate_hz);
  PutLe32(p + 16, rate_hz * kBytesPerSample);
  PutLe16(p + 20, kBytesPerSample * kChannels);
  PutLe16(p + 22, 16);
}

}  // namespace

// A failure while closing here goes unseen; callers who need the result call Close themselves
// first.
WavWriter::~WavWriter() { Close(); }

void WavWriter::Fail() {
  // Later errors do not replace the first one. EIO stands in when errno is 0, since an empty text
  // would mean success.
  if (error_.empty()) error_ = std::strerror(errno != 0 ? errno : EIO);
}

bool WavWriter::Open(const std::string& path, uint32_t rate_hz) {
  error_.clear();
  file_ = OpenSeekableOutput(path, error_);  // read back when it becomes RF64
  if (file_ == nullptr) return false;
  rate_hz_ = rate_hz;
  samples_ = 0;
  return WritePlainHeader();
}

bool WavWriter::WriteHeader(const uint8_t* header, size_t size) {
  if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(header, 1, size, file_) != size) {
    Fail();
    return false;
  }
  return true;
}

bool WavWriter::WritePlainHeader() {
  uint8_t h[kPlainHeaderBytes];
  const auto data_bytes = static_cast<uint32_t>(samples_ * kBytesPerSample);
  PutTag(h, "RIFF");
  PutLe32(h + 4, 36 + data_bytes);
  PutTag(h + 8, "WAVE");
  PutFormat(h + 12, rate_hz_);
  PutTag(h + 36, "data");
  PutLe32(h + 40, data_bytes);
  return WriteHeader(h, sizeof h);
}

// The data moves 36 bytes up to make room for the ds64 chunk, from the end backwards so
// nothing is overwritten before it is copied; a plain WAV stays untouched below the limit.
bool WavWriter::BecomeRf64() {
  const uint64_t data_bytes = samples_ * kBytesPerSample;
  constexpr off_t kShift = kRf64HeaderBytes - kPlainHeaderBytes;
  std::vector<uint8_t> block(1 << 20);
  uint64_t left = data_bytes;
  while (left > 0) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
    left -= n;
    const auto from = static_cast<off_t>(kPlainHeaderBytes + left);
    if (fseeko(file_, from, SEEK_SET) != 0 || std::fread(block.data(), 1, n, file_) != n ||
        fseeko(file_, from + kShift, SEEK_SET) != 0 || std::fwrite(block.data(), 1, n, file_) != n) {
      Fail();
      return false;
    }
  }
  uint8_t h[kRf64HeaderBytes];
  PutTag(h, "RF64");
  PutLe32(h + 4, kSizeInDs64);
  PutTag(h + 8, "WAVE");
  PutTag(h + 12, "ds64");
  PutLe32(h + 16, 28);
  PutLe64(h + 20, kRf64HeaderBytes - 8 + data_bytes);  // RIFF size
  PutLe64(h + 28, data_bytes);
  PutLe64(h + 36, samples_);  // sample frames: one sample each in mono
  PutLe32(h + 44, 0);         // no table of further sizes
  PutFormat(h + 48, rate_hz_);
  PutTag(h + 72, "data");
  PutLe32(h + 76, kSizeInDs64);
  return WriteHeader(h, sizeof h);
}

bool WavWriter::Append(const int16_t* samples, size_t count) {
  if (file_ == nullptr) return false;
  if (!error_.empty()) return false;
  uint8_t buf[4096];
  size_t done = 0;
  while (done < count) {
    const size_t n = std::min(count - done, sizeof buf / 2);
    for (size_t i = 0; i < n; ++i) PutLe16(buf + 2 * i, static_cast<uint16_t>(samples[done + i]));
    if (std::fwrite(buf, 2, n, file_) != n) {
      Fail();
      return false;
    }
    done += n;
  }
  samples_ += count;
  return true;
}

// After a write error the header counts what reached the disk, whole samples only:
// rewriting it in place needs no new space, even on a full disk.
void WavWriter::CountSamplesOnDisk() {
  __fpurge(file_);  // what could not be written is dropped, not tried again at the close
  struct stat st {};
  if (fstat(fileno(file_), &st) != 0 || st.st_size < static_cast<off_t>(kPlainHeaderBytes)) return;
  samples_ = (static_cast<uint64_t>(st.st_size) - kPlainHeaderBytes) / kBytesPerSample;
  // An odd byte at the end is no sample.
  if (ftruncate(fileno(file_), static_cast<off_t>(kPlainHeaderBytes + samples_ * kBytesPerSample)) != 0) Fail();
}

bool WavWriter::Close() {
  if (file_ == nullptr) return error_.empty();
  if (!error_.empty()) CountSamplesOnDisk();
  if (samples_ * kBytesPerSample > plain_max_) BecomeRf64();
  else WritePlainHeader();
  if (std::fclose(file_) != 0) Fail();
  file_ = nullptr;
  return error_.empty();
}

}  // namespace host
