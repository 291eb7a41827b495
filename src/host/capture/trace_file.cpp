/*
 * Sends trace lines through a large buffer to a stream; the first failure is kept, silences later
 * lines and makes Close return false.
 */
#include "host/capture/trace_file.h"

#include <cerrno>
#include <cstring>

namespace host {

FileTrace::~FileTrace() { Close(); }

void FileTrace::Fail() {
  // With errno 0, EIO still gives a non-empty text, which marks the failure.
  if (error_.empty()) error_ = std::strerror(errno != 0 ? errno : EIO);
}

bool FileTrace::Open(const std::string& path, const GiveUp& give_up) {
  error_.clear();
  file_ = OpenStreamOutput(path, give_up, error_);
  if (file_ == nullptr) return false;
  buffer_.resize(1 << 20);
  // The stream uses buffer_ until fclose, so it must not be resized before then.
  std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
  return true;
}

void FileTrace::Emit(std::string_view line) {
  if (file_ == nullptr || !error_.empty()) return;
  if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fputc('\n', file_) == EOF) Fail();
}

bool FileTrace::Close() {
  // Already closed, as when the destructor follows Close: only the result is repeated.
  if (file_ == nullptr) return error_.empty();
  Flush();
  if (std::fflush(file_) != 0) Fail();
  if (std::fclose(file_) != 0) Fail();
  file_ = nullptr;
  return error_.empty();
}

}  // namespace host
